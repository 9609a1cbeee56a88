# The dependency check of scripts/check-deps.sh, which starts it:
#   perl check-deps.pl ROOT DEPS_SCRIPT DEPS_NAME VERBOSE BUILTINS <FILES
# FILES lists the checkout's files (relative to ROOT), one a line; BUILTINS the shell's builtins
# and keywords.
use strict;
use warnings;
use Cwd qw(abs_path);

my ($root, $deps_script, $deps_name, $verbose, $builtins) = @ARGV;
my %builtin = map { $_ => 1 } split ' ', $builtins;

# --- The declared packages and what they bring -------------------------------------------------
open my $dh, '<', $deps_script or die "check-deps: $deps_script: $!\n";
my ($list) = do { local $/; <$dh> } =~ /^\s*packages="([^"]*)"/m
    or die "check-deps: $deps_script has no packages=\"...\" list\n";
my @declared = split ' ', $list;

my (%installed, %depends, %providers, @base);
open my $q, '-|', 'dpkg-query', '-W', '-f=${Package}\t${db:Status-Abbrev}\t${Essential}\t'
    . '${Priority}\t${Provides}\t${Pre-Depends}, ${Depends}\n'
    or die "check-deps: dpkg-query: $!\n";
while (<$q>) {
    chomp;
    my ($pkg, $status, $essential, $priority, $provides, $needs) = split /\t/, $_, -1;
    next unless $status =~ /^.i/;
    $installed{$pkg} = 1;
    $depends{$pkg} .= ", $needs";
    push @base, $pkg if $essential eq 'yes' || $priority eq 'required';
    for my $p (split /,/, $provides) {
        $p =~ s/\(.*?\)|:\S+|\s//g;
        push @{ $providers{$p} }, $pkg if $p ne '';
    }
}
close $q;

# The installed packages that PACKAGES bring along, themselves included.
sub closure {
    my (%seen, @todo);
    @todo = @_;
    while (defined(my $pkg = shift @todo)) {
        next if $seen{$pkg}++;
        for my $alt (split /[,|]/, $depends{$pkg} // '') {
            $alt =~ s/\(.*?\)|\[.*?\]|<.*?>|:\S+|\s//g;
            push @todo, $alt if $installed{$alt};
            push @todo, @{ $providers{$alt} // [] };
        }
    }
    return \%seen;
}
my $brought = closure(grep { $installed{$_} } @declared);
my $everywhere = closure(@base);

# --- Shell scripts: the words that stand first in a command ------------------------------------
my (%used, %function);  # name => [places]

# The index of the bracket that closes the one at $open in $text (quotes and nesting respected).
sub closing {
    my ($text, $open) = @_;
    my ($o, $c) = substr($text, $open, 1) eq '{' ? ('{', '}') : ('(', ')');
    my $depth = 0;
    for (my $i = $open; $i < length $text; $i++) {
        my $ch = substr($text, $i, 1);
        if ($ch eq "\\") { $i++; }
        elsif ($ch eq "'") { my $e = index($text, "'", $i + 1); $i = $e < 0 ? length $text : $e; }
        elsif ($ch eq $o) { $depth++; }
        elsif ($ch eq $c) { return $i if --$depth == 0; }
    }
    return length($text) - 1;
}

# The commands inside a double-quoted text or an unquoted here-document: its $(...) and `...`.
sub scan_quoted {
    my ($text, $file, $line) = @_;
    for (my $i = 0; $i < length $text; $i++) {
        my $ch = substr($text, $i, 1);
        if ($ch eq "\\") { $i++; next; }
        my $at = $line + (substr($text, 0, $i) =~ tr/\n//);
        if (substr($text, $i, 3) =~ /^\$\((?!\()/) {
            my $e = closing($text, $i + 1);
            scan(substr($text, $i + 2, $e - $i - 2), $file, $at);
            $i = $e;
        } elsif ($ch eq '`') {
            my $e = index($text, '`', $i + 1);
            $e = length $text if $e < 0;
            scan(substr($text, $i + 1, $e - $i - 1), $file, $at);
            $i = $e;
        }
    }
}

# Splits shell TEXT into words and operators, and hands each command's words to command().
sub scan {
    my ($text, $file, $line) = @_;
    my $n = length $text;
    my (@words, @heredocs);
    my ($word, $plain, $have, $target) = ('', 1, 0, 0);
    my ($case, $patterns) = (0, 0);  # case nesting; reading a case's patterns up to ")"
    my $end_word = sub {
        if ($have && !$target) {
            push @words, { text => $word, plain => $plain, line => $line };
            # case WORD in: the patterns follow.
            if (@words >= 3 && $words[0]{text} eq 'case' && $words[-1]{text} eq 'in') {
                @words = ();
                $case++;
                $patterns = 1;
            }
        }
        $target = 0 if $have;
        ($word, $plain, $have) = ('', 1, 0);
    };
    my $end_command = sub {
        $end_word->();
        if (@words && $words[0]{text} eq 'esac') {
            $case-- if $case;
        } elsif (!$patterns) {
            command(\@words, $file);
        }
        @words = ();
    };
    for (my $i = 0; $i < $n;) {
        my $ch = substr($text, $i, 1);
        my $rest = substr($text, $i, 4);
        if ($patterns) {
            # A case's patterns end at ")"; "esac" may stand where a pattern would.
            if (substr($text, $i) =~ /^\s*esac\b/) {
                ($patterns, $i) = (0, $i + length $&);
                $case-- if $case;
                next;
            }
            if ($ch eq ')') { $patterns = 0; }
            elsif ($ch eq "'" || $ch eq '"') { my $e = index($text, $ch, $i + 1); $i = $e if $e > 0; }
            $line++ if $ch eq "\n";
            $i++;
            next;
        }
        if ($ch eq "\\") {
            if (substr($text, $i + 1, 1) eq "\n") { $end_word->(); $line++; }
            else { $word .= substr($text, $i + 1, 1); ($have, $plain) = (1, 0); }
            $i += 2;
        } elsif ($ch eq '#' && !$have) {
            my $e = index($text, "\n", $i);
            $i = $e < 0 ? $n : $e;
        } elsif ($ch eq "'") {
            my $e = index($text, "'", $i + 1);
            $e = $n - 1 if $e < 0;
            $line += substr($text, $i, $e - $i) =~ tr/\n//;
            ($have, $plain, $i) = (1, 0, $e + 1);
        } elsif ($ch eq '"') {
            my $j = $i + 1;
            while ($j < $n && substr($text, $j, 1) ne '"') {
                my $d = substr($text, $j, 1);
                if ($d eq "\\") { $j += 2; }
                elsif (substr($text, $j, 2) eq '$(') { $j = closing($text, $j + 1) + 1; }
                elsif ($d eq '`') { my $e = index($text, '`', $j + 1); $j = ($e < 0 ? $n : $e) + 1; }
                else { $j++; }
            }
            scan_quoted(substr($text, $i + 1, $j - $i - 1), $file, $line);
            $line += substr($text, $i, $j - $i) =~ tr/\n//;
            ($have, $plain, $i) = (1, 0, $j + 1);
        } elsif ($rest =~ /^\$\(\(/ || (!$have && !@words && $rest =~ /^\(\(/)) {
            # Arithmetic: no commands.
            my $e = closing($text, $ch eq '$' ? $i + 1 : $i);
            $line += substr($text, $i, $e - $i) =~ tr/\n//;
            ($have, $plain, $i) = (1, 0, $e + 1);
        } elsif ($rest =~ /^(\$|<|>)\(/) {
            my $e = closing($text, $i + 1);
            scan(substr($text, $i + 2, $e - $i - 2), $file, $line);
            $line += substr($text, $i, $e - $i) =~ tr/\n//;
            ($have, $plain, $i) = (1, 0, $e + 1);
        } elsif ($rest =~ /^\$\{/) {
            my $e = closing($text, $i + 1);
            ($have, $plain, $i) = (1, 0, $e + 1);
        } elsif ($ch eq '$' || $ch eq '`') {
            if ($ch eq '`') {
                my $e = index($text, '`', $i + 1);
                $e = $n - 1 if $e < 0;
                scan(substr($text, $i + 1, $e - $i - 1), $file, $line);
                $i = $e;
            }
            ($have, $plain) = (1, 0);
            $i++;
        } elsif (substr($text, $i) =~ /^(<<-?)[ \t]*(['"]?)([A-Za-z0-9_]+)\2/) {
            # A here-document: its body starts on the next line and ends at the delimiter's line.
            $end_word->();
            push @heredocs, { dash => $1 eq '<<-', quoted => $2 ne '', end => $3 };
            $i += length $&;
        } elsif (substr($text, $i) =~ /^(<<<|&>>?|[<>]&|>>|<>|>\||[<>])[ \t]*/) {
            # A redirection: the next word is its target, not a command. (2>&1: the 2 is no word.)
            $end_word->() unless $have && $word =~ /^\d+$/ && $plain;
            ($word, $plain, $have) = ('', 1, 0);
            $target = 1;
            $i += length $&;
        } elsif ($ch eq ' ' || $ch eq "\t") {
            $end_word->();
            $i++;
        } elsif ($ch =~ /[\n;&|()]/) {
            # "name() {" defines a function.
            if ($ch eq '(' && substr($text, $i) =~ /^\(\s*\)/
                && (($have && !@words) || (!$have && @words == 1))) {
                $function{$have ? $word : $words[0]{text}} = 1;
                ($word, $have, @words) = ('', 0);
                $i += length $&;
                next;
            }
            $end_command->();
            if (substr($text, $i, 3) =~ /^(;;&?|;&)/ && $case) {
                $patterns = 1;
                $i += length $1;
                next;
            }
            $i++;
            if ($ch eq "\n") {
                $line++;
                for my $h (@heredocs) {
                    my $body = '';
                    while ($i < $n) {
                        my $e = index($text, "\n", $i);
                        $e = $n if $e < 0;
                        my $l = substr($text, $i, $e - $i);
                        $i = $e + 1;
                        $line++;
                        last if ($h->{dash} ? $l =~ s/^\t+//r : $l) eq $h->{end};
                        $body .= "$l\n";
                    }
                    scan_quoted($body, $file, $line) unless $h->{quoted};
                }
                @heredocs = ();
            }
        } else {
            $word .= $ch;
            $have = 1;
            $i++;
        }
    }
    $end_command->();
}

my %leading = map { $_ => 1 } qw(if then else elif while until do ! { } time fi done esac);
# Wrappers that run the program named after their options; the options that take a value.
my %wrapper = (exec => 'a', command => '', env => 'uCS', nice => 'n', nohup => '', timeout => 'sk');

sub command {
    my ($words, $file) = @_;
    my @w = @$words;
    while (@w) {
        my $t = $w[0]{text};
        if ($w[0]{plain} && $leading{$t}) { shift @w; next; }
        if ($t eq 'function') { $function{$w[1]{text}} = 1 if @w > 1; last; }
        if ($t =~ /^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=/) { shift @w; next; }  # assignment
        if ($w[0]{plain} && exists $wrapper{$t}) {
            my $takes = $wrapper{$t};
            use_program($t, $file, $w[0]{line}) unless $builtin{$t};
            shift @w;
            while (@w && $w[0]{text} =~ /^-(.)?/) {
                my $opt = shift @w;
                shift @w if defined $1 && index($takes, $1) >= 0 && length $opt->{text} == 2;
            }
            if ($t eq 'env') { shift @w while @w && $w[0]{text} =~ /^[A-Za-z_][A-Za-z0-9_]*=/; }
            shift @w if $t eq 'timeout' && @w;  # the duration
            next;
        }
        use_program($t, $file, $w[0]{line}) if $w[0]{plain};
        last;
    }
}

sub use_program {
    my ($name, $file, $line) = @_;
    return unless $name =~ /^[A-Za-z_][A-Za-z0-9_.+-]*$/;
    push @{ $used{$name} }, "$file:$line";
}

my @files = grep { length } map { chomp; $_ } <STDIN>;
for my $f (@files) {
    my $path = "$root/$f";
    next unless -f $path;
    open my $fh, '<', $path or next;
    my $text = do { local $/; <$fh> };
    close $fh;
    if ($f =~ /\.sh$/ || $text =~ /\A#!\S*(\/|env\s+)(ba|da)?sh\b/) {
        scan($text, $f, 1);
    }
}

# --- CMake's find_program: any one of the names will do ----------------------------------------
my @lookups;  # [[names], place]
for my $f (grep { /\.cmake$|(^|\/)CMakeLists\.txt$/ } @files) {
    open my $fh, '<', "$root/$f" or next;
    my $text = do { local $/; <$fh> };
    close $fh;
    my %var = $text =~ /^\s*set\(\s*(\w+)\s+([^\s)]+)\s*\)/mg;
    while ($text =~ /find_program\(\s*\w+\s+([^)]*)\)/g) {
        my $args = $1;
        my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
        $args =~ s/\$\{(\w+)\}/$var{$1} \/\/ ''/ge;
        my @names;
        for my $a (split ' ', $args) {
            next if $a eq 'NAMES';
            last if $a =~ /^[A-Z_]+$/;  # PATHS, HINTS, REQUIRED, DOC...
            push @names, $a;
        }
        push @lookups, [\@names, "$f:$line"] if @names;
    }
}

# --- Where each program comes from -------------------------------------------------------------
my @path = grep { length } split /:/, $ENV{PATH} // '';
my %found;  # name => [files on PATH]
for my $name (keys %used, map { @{ $_->[0] } } @lookups) {
    next if $found{$name} || $function{$name} || $builtin{$name};
    $found{$name} = [grep { -f $_ && -x _ } map { "$_/$name" } @path];
}
# The files dpkg knows: as found, with links resolved, and with or without /usr (merged /usr).
my %candidates;
for my $name (keys %found) {
    for my $p (@{ $found{$name} }) {
        my @c = ($p, abs_path($p) // $p);
        push @c, map { m{^/usr(/.*)} ? $1 : "/usr$_" } @c;
        $candidates{$p} = [@c];
    }
}
my %owners;  # file => [packages]
my @all = do { my %s; grep { !$s{$_}++ } map { @$_ } values %candidates };
while (my @chunk = splice @all, 0, 200) {
    open my $s, '-|', 'sh', '-c', 'dpkg -S "$@" 2>/dev/null; true', 'sh', @chunk or die;
    while (<$s>) {
        next if /^diversion /;
        my ($pkgs, $file) = /^(.*?): (\/.*)$/ or next;
        push @{ $owners{$file} }, map { s/:\S+//r } split /,\s*/, $pkgs;
    }
    close $s;
}

# The verdict for one program: '' when a declared package brings it, else why not.
sub verdict {
    my ($name) = @_;
    my @files = @{ $found{$name} // [] };
    return "not installed" unless @files;
    my %from;
    for my $p (@files) {
        for my $c (@{ $candidates{$p} }) {
            for my $pkg (@{ $owners{$c} // [] }) {
                return '' if $brought->{$pkg} || $everywhere->{$pkg};
                $from{$pkg} = 1;
            }
        }
    }
    return %from ? 'package ' . join(', ', sort keys %from) : "$files[0], from no package";
}
sub source {
    my ($name) = @_;
    for my $p (@{ $found{$name} // [] }) {
        for my $c (@{ $candidates{$p} }) { return $owners{$c}[0] if $owners{$c}; }
    }
    return '?';
}

my @missing;
for my $name (sort keys %used) {
    next if $function{$name} || $builtin{$name};
    my $why = verdict($name);
    my @at = @{ $used{$name} };
    my $where = join(', ', @at[0 .. ($#at < 2 ? $#at : 2)]) . (@at > 3 ? ', ...' : '');
    push @missing, "$name ($why), run at $where" if $why ne '';
    print "  $name: ", ($why eq '' ? source($name) : "MISSING: $why"), "\n" if $verbose;
}
for my $l (@lookups) {
    my ($names, $where) = @$l;
    my @ok = grep { verdict($_) eq '' } @$names;
    push @missing, "$names->[0] (" . verdict($names->[0]) . "), looked up at $where" unless @ok;
    print "  $names->[0]: ", (@ok ? source($ok[0]) : 'MISSING'), " (find_program)\n" if $verbose;
}
if (@missing) {
    print "The project's scripts run programs that no package of $deps_name brings:\n";
    print "  $_\n" for @missing;
    print "Add their packages to the packages list there.\n";
    exit 1;
}
print "Every program the project's scripts run comes from a package that $deps_name installs\n";
exit 0;
