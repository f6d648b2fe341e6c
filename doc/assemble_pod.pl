#!/usr/bin/perl
# Builds the complete manual page source of one program from its page in doc/. The text that
# both programs share is written once, in doc/part-*.pod: a paragraph "=for include NAME" is
# replaced by the file NAME beside the page. A paragraph "=for define NAME VALUE" gives @NAME@
# its value for this page; @PROGRAM@ and @VERSION@ come from the command line. An unknown
# @NAME@ or a missing part stops the build, so no page ships with a hole in it.
#
# Every page and part is valid POD on its own as well. So a part starts with a command (=pod
# where its text comes first), which is left out here; a part whose list the page goes on with
# closes it, and the page opens it again: "=for include NAME continuing its list" leaves out the
# part's last =back and the page's =over after it; and a part links to a section of the page it
# goes into by the page's name, L<@PROGRAM@/section>, which becomes L</section>.
use strict;
use warnings;
use File::Basename qw(dirname);
use Getopt::Long qw(GetOptions);

my ($program, $version, $output);
GetOptions('program=s' => \$program, 'version=s' => \$version, 'output=s' => \$output)
    && defined $program && defined $version && defined $output && @ARGV == 1
    or die "usage: assemble_pod.pl --program NAME --version X.Y.Z --output FILE PAGE.pod\n";
my $page = shift @ARGV;
my $folder = dirname($page);

sub slurp {
    my ($file) = @_;
    open my $in, '<', $file or die "$file: $!\n";
    local $/;
    my $text = <$in>;
    close $in;
    return $text;
}

my $text = slurp($page);
$text =~ s{^=for include (\S+)( continuing its list)?[ \t]*\n(?(2)\n=over\b[^\n]*\n)}{
    my ($name, $continued) = ($1, defined $2);
    my $part = slurp("$folder/$name");
    $part =~ s/\A=pod[ \t]*\n(?:[ \t]*\n)*//;
    $part =~ s/\n*\z/\n/;
    if ($continued) {
        $part =~ s/\n=back[ \t]*\n\z// or die "$page: $name does not end with a list to go on with\n";
    }
    $part;
}gme;
die "$page: a list to go on with needs its =over right after the include\n" if $text =~ /^=for include /m;

my %values = (PROGRAM => $program, VERSION => $version);
while ($text =~ s{^=for define ([A-Z_]+) ([^\n]*)\n\n}{}m) {
    $values{$1} = $2;
}
$text =~ s{\@([A-Z_]+)\@}{
    exists $values{$1} ? $values{$1} : die "$page: no value for \@$1\@\n";
}ge;
$text =~ s{(L<(?:[^<>|]*\|)?)\Q$program\E/}{$1/}g;
die "$page: the page must be plain ASCII\n" if $text =~ /[^\x00-\x7f]/;

my $partial = "$output.part";
open my $out, '>', $partial or die "$partial: $!\n";
print {$out} $text;
close $out or die "$partial: $!\n";
rename $partial, $output or die "$output: $!\n";
