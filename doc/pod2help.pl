#!/usr/bin/perl
# Writes the --help texts of the programs as a C++ header, cut from their manual pages so that
# the two cannot drift apart. The help of a page is its SYNOPSIS, its DESCRIPTION up to the first
# subsection, its OPTIONS and the "Exit status" subsection of its DIAGNOSTICS, as plain text.
use strict;
use warnings;
use Getopt::Long qw(GetOptions);
use Pod::Text;

package HelpFormatter {
    use parent -norequire, 'Pod::Text';
    # Placeholders such as I<deck> read as DECK on a terminal, as in other programs' help.
    sub cmd_i { return uc $_[2] }
}

my $helpWidth = 78;
my $output;
GetOptions('output=s' => \$output) && defined $output && @ARGV
    or die "usage: pod2help.pl --output FILE PROGRAM=PAGE.pod[#COMMAND] ...\n";

sub slurp {
    my ($file) = @_;
    open my $in, '<', $file or die "$file: $!\n";
    local $/;
    my $text = <$in>;
    close $in;
    return $text;
}

# The paragraphs of one section: from its heading to the next heading of the same or a higher
# level; with $untilSubsection, also only up to the first heading below it.
sub section {
    my ($pod, $file, $level, $title, $untilSubsection) = @_;
    my $stop = $untilSubsection ? '=head\d' : '=head[1-' . $level . ']';
    $pod =~ m{^=head$level \Q$title\E[ \t]*\n(.*?)(?=^$stop |^=cut|\z)}ms
        or die "$file: no section \"$title\"\n";
    my $body = $1;
    $body =~ s/^\s+//;
    $body =~ s/\s+\z//;
    die "$file: section \"$title\" is empty\n" if $body eq '';
    return $body;
}

sub render {
    my ($file, $pod, $indent) = @_;
    my $formatter = HelpFormatter->new(indent => $indent, width => $helpWidth, sentence => 0, quotes => 'none');
    my $text;
    $formatter->output_string(\$text);
    $formatter->complain_stderr(1);
    $formatter->parse_string_document("=pod\n\n$pod\n\n=cut\n");
    die "$file: the help text does not format cleanly\n" if $formatter->any_errata_seen;
    $text =~ s/\n+\z/\n/;
    return $text;
}

# One synopsis form after its prefix, wrapped at the help's width between its words; a bracketed
# group is one word, and continued lines start under the first word after the program name.
sub usageLines {
    my ($prefix, $form) = @_;
    my @words = ('');
    my $depth = 0;
    for my $character (split //, $form) {
        if ($character eq ' ' && $depth == 0) {
            push @words, '';
            next;
        }
        $depth++ if $character eq '[';
        $depth-- if $character eq ']' && $depth > 0;
        $words[-1] .= $character;
    }
    my $line = $prefix . shift @words;
    my $indent = ' ' x (length($line) + 1);
    my $text = '';
    for my $word (@words) {
        if (length($line) + 1 + length($word) > $helpWidth) {
            $text .= "$line\n";
            $line = $indent . $word;
        } else {
            $line .= " $word";
        }
    }
    return $text . $line;
}

sub helpText {
    my ($file) = @_;
    my $pod = slurp($file);
    my @forms = split /\n\s*\n/, section($pod, $file, 1, 'SYNOPSIS', 0);
    my @usage = map { my $line = render($file, $_, 0); $line =~ s/\s+/ /g; $line =~ s/ \z//; $line } @forms;
    my $text = join("\n", map { usageLines($_ == 0 ? 'Usage: ' : '  or:  ', $usage[$_]) } 0 .. $#usage) . "\n\n";
    $text .= render($file, section($pod, $file, 1, 'DESCRIPTION', 1), 0) . "\n";
    $text .= render($file, "=head1 Options:\n\n" . section($pod, $file, 1, 'OPTIONS', 0), 2) . "\n";
    $text .= render($file, "=head1 Exit status:\n\n" . section($pod, $file, 2, 'Exit status', 0), 2);
    return $text;
}

sub cppLiteral {
    my ($text) = @_;
    my @lines = split /(?<=\n)/, $text;
    return join "\n", map {
        my $line = $_;
        $line =~ s/([\\"])/\\$1/g;
        $line =~ s/\n/\\n/g;
        "        \"$line\"";
    } @lines;
}

# The help of one command of a program with commands ("magsurvey decks"): the subsection of
# that name under COMMANDS, its first paragraph the usage line.
sub commandHelpText {
    my ($file, $command) = @_;
    my $pod = slurp($file);
    my $commands = section($pod, $file, 1, 'COMMANDS', 0);
    my $body = section("$commands\n", $file, 2, $command, 0);
    my ($form, $rest) = split /\n\s*\n/, $body, 2;
    my $usage = render($file, $form, 0);
    $usage =~ s/\s+/ /g;
    $usage =~ s/ \z//;
    return usageLines('Usage: ', $usage) . "\n\n" . render($file, $rest, 0);
}

my @entries;
for my $argument (@ARGV) {
    my ($program, $file, $command) = $argument =~ /^([a-z][a-z0-9_]*)=([^#]+)(?:#(.+))?$/
        or die "pod2help.pl: expected PROGRAM=PAGE.pod or PROGRAM=PAGE.pod#COMMAND, not \"$argument\"\n";
    my $text = defined $command ? commandHelpText($file, $command) : helpText($file);
    die "$file: the help text must be plain ASCII\n" if $text =~ /[^\x0a\x20-\x7e]/;
    push @entries, "    {\"$program\",\n" . cppLiteral($text) . "},\n";
}

my $header = <<"END";
// Generated from the manual pages in doc/ by doc/pod2help.pl: edit the pages, not this file.
#pragma once

#include <string_view>

namespace cli::generated {

struct HelpEntry {
    std::string_view program;
    std::string_view text;
};

inline constexpr HelpEntry helpTexts[] = {
@{[join '', @entries]}};

} // namespace cli::generated
END

my $partial = "$output.part";
open my $out, '>', $partial or die "$partial: $!\n";
print {$out} $header;
close $out or die "$partial: $!\n";
rename $partial, $output or die "$output: $!\n";
