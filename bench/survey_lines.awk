# Survey line data as CSV: `lines` lines of `n` readings each, a wiggly east-west line over a dyke
# and an edge every 4 km, with 0.1 nT of uniform noise, so that the screening keeps what it would
# keep of a real survey. Usage: awk -v lines=200 -v n=5000 -f bench/survey_lines.awk >survey.csv
BEGIN {
    srand(1);
    print "line,x,y,field";
    for (l = 0; l < lines; l++) {
        for (i = 0; i < n; i++) {
            x = 10.0 * i; c = x % 4000.0;
            v1 = c - 1500; v2 = c - 2800; z1 = 60; z2 = 90;
            t = 52000 + 0.001 * x;
            t += 6000 * ((0.8 * (v1 + 40) + z1) / ((v1 + 40)^2 + z1^2) - (0.8 * (v1 - 40) + z1) / ((v1 - 40)^2 + z1^2));
            t += 9000 * (v2 + 0.6 * z2) / (v2^2 + z2^2) + 0.1 * (rand() - 0.5);
            printf "%d,%.2f,%.2f,%.6f\n", 1000 + l, 400000 + x, 6000000 + 400 * l + 3 * sin(x / 300), t;
        }
    }
}
