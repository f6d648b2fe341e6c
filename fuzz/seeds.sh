#!/usr/bin/env bash
# Writes the seed corpus of one fuzz target into a folder: the decks of the program cases, the
# example and the survey test data, and for the depthsection targets each deck joined with a
# report written from it (parts separated by NUL bytes); for the line-data readers the survey's
# line data.
# Usage: seeds.sh TARGET SOURCE_FOLDER OUT_FOLDER
set -eu
target=$1
source=$2
out=$3
mkdir -p "$out"
add() { cat >"$(mktemp "$out/seed-XXXXXX")"; }
part_end() { printf '\0'; }

decks=()
for deck in "$source"/tests/cases/*/*.dat "$source"/tests/cases/*/*.dek "$source"/examples/*.dek \
            "$source"/solutions/tests/data/*.dek; do
    [ -f "$deck" ] && decks+=("$deck")
done

case $target in
deck_reader | edgefit_run | dyke_run)
    for deck in "${decks[@]}"; do add <"$deck"; done
    ;;
depthsection_run | report_picture)
    for folder in "$source"/examples "$source"/solutions/tests/data; do
        for deck in "$folder"/*.dek; do
            stem=${deck%.dek}
            for program in edgefit dyke; do
                report=$stem.$program.rep
                [ -f "$report" ] || continue
                if [ "$target" = depthsection_run ]; then
                    { cat "$deck"; part_end; cat "$report"; part_end; printf 'm'; part_end; [ $program = dyke ] && printf dyke; part_end; printf -- '--ve 2 --colour susc'; } | add
                    { cat "$deck"; part_end; cat "$report"; part_end; printf 'm'; part_end; [ $program = dyke ] && printf dyke; part_end; printf -- '--depth-range 10,400'; } | add
                else
                    { cat "$deck"; part_end; cat "$report"; part_end; printf 'line <1> & "east"'; part_end; printf 'm'; } | add
                fi
            done
        done
    done
    # Program cases whose expected report was written from their deck.
    for case_dir in "$source"/tests/cases/*/; do
        read -r program deck report _ <"$case_dir/run" || true
        [ -n "${report:-}" ] && [ -f "$case_dir/$deck" ] && [ -f "$case_dir/expected/$report" ] || continue
        if [ "$target" = depthsection_run ]; then
            { cat "$case_dir/$deck"; part_end; cat "$case_dir/expected/$report"; part_end; printf 'm'; part_end; [ "$program" = dyke ] && printf dyke; } | add
        else
            { cat "$case_dir/$deck"; part_end; cat "$case_dir/expected/$report"; part_end; printf 'deck'; part_end; printf 'ft'; } | add
        fi
    done
    ;;
line_readers)
    # The first byte chooses the reader (bit 0: XYZ) and its options; files are cut to the
    # length the runs allow.
    for data in "$source"/survey/tests/data/*.csv "$source"/examples/survey-lines.csv; do
        { printf '\000'; head -c 1500 "$data"; } | add
        { printf '\200'; head -c 1500 "$data"; } | add
    done
    for data in "$source"/survey/tests/data/*.xyz; do
        { printf '\001'; cat "$data"; } | add
    done
    { printf '\000'; printf 'LINE,FID,EASTING,NORTHING,LON,LAT,ALT,MAG_TMI\n10,1,500000,6000000,141.1,-30.2,120,52000\n10,2,-99999,6000000,141.1,-30.2,*,123456\n'; } | add
    { printf '\000'; printf 'Line_No;X_MGA54;Y_MGA54;TMI_nT;RADALT\n"1";1;2;-99999;-9999.99\n1;"2";3;1e32;80\n'; } | add
    { printf '\001'; printf '/ X_MGA54 Y_MGA54 TMI_nT GPS_ALT\nLine 10\n1 2 3 4\nTie 20\n1 2 -9999 *\n'; } | add
    ;;
magforward_model)
    # The example model, every kind of body, and faults of each sort, some with stations after
    # a NUL byte.
    for model in "$source"/examples/*.model; do add <"$model"; done
    printf 'sheet x0=500 top=80 width=5 dip=60 extent=inf susc=0.05\ndyke x0=1200 top=100 width=100 dip=90 extent=400 susc=0.02 rem=1.5 rinc=-30 rdec=10\ncontact x0=2000 top=150 dip=45 side=right susc=0.01\npolygon susc=0.01 2500,50 2600,50 2620,150 2480,150\n' | add
    { printf 'polygon susc=0.01 -5e14,50 5e14,50 5e14,100 -5e14,100\n'; part_end; printf '0,0 1e14,0 5e14,-60 0,-50'; } | add
    { printf 'polygon susc=0.02 rem=1 rinc=-40 rdec=20 0,10 20,10 20,30 10,20 0,30 # notch\n'; part_end; printf '10,-15 -5,0 25,0'; } | add
    printf 'polygon susc=0.1 0,10 20,30 20,10 0,20\n' | add
    printf 'polygon susc=0.1 0,10 10,10 10,10 0,20\ndyke x0=0 top=10 width=5 dip=90 susc=0.1\n' | add
    { printf 'contact x0=0 top=50 dip=90 side=left susc=0.01\r\nsheet x0=0 top=1e300 width=1e300 dip=30 extent=5 susc=1\n'; part_end; printf '0,-60 10,40'; } | add
    { printf 'polygon susc=0.01 -1.7e308,1 1.7e308,1 1.7e308,1.7e308 -1.7e308,1.7e308\n'; part_end; printf -- '-100,0 1e306,0'; } | add
    ;;
*)
    echo "unknown target $target" >&2
    exit 2
    ;;
esac
