#!/usr/bin/perl
# Builds the complete manual page source of one program from its page in doc/. The text that
# both programs share is written once, in doc/part-*.pod: a paragraph "=for include NAME" is
# replaced by the file NAME beside the page. A paragraph "=for define NAME VALUE" gives @NAME@
# its value for this page; @PROGRAM@ and @VERSION@ come from the command line. An unknown
# @NAME@ or a missing part stops the build, so no page ships with a hole in it.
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
$text =~ s{^=for include (\S+)[ \t]*\n}{
    my $part = slurp("$folder/$1");
    $part =~ s/\n*\z/\n/;
    $part;
}gme;

my %values = (PROGRAM => $program, VERSION => $version);
while ($text =~ s{^=for define ([A-Z_]+) ([^\n]*)\n\n}{}m) {
    $values{$1} = $2;
}
$text =~ s{\@([A-Z_]+)\@}{
    exists $values{$1} ? $values{$1} : die "$page: no value for \@$1\@\n";
}ge;
die "$page: the page must be plain ASCII\n" if $text =~ /[^\x00-\x7f]/;

my $partial = "$output.part";
open my $out, '>', $partial or die "$partial: $!\n";
print {$out} $text;
close $out or die "$partial: $!\n";
rename $partial, $output or die "$output: $!\n";
