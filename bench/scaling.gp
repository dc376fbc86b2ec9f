# Time per byte against message size, one panel per interpreter, from bench/scaling.lua's data.
# Usage: gnuplot -e "data='DIR'; output='FILE.png'" bench/scaling.gp
# DIR holds lua5.1.dat, luajit.dat and lua5.4.dat.
set terminal pngcairo size 1500,520 font "sans,11"
set output output
set multiplot layout 1,3 title "Time per byte against message size (16-byte key; lower is better)"
set logscale x 2
set xtics ("64 KiB" 65536, "1 MiB" 1048576, "16 MiB" 16777216, "128 MiB" 134217728)
set xrange [40000:220000000]
set yrange [0:*]
set grid
unset xlabel
set ylabel "ns per byte"
set key outside bottom center horizontal
set linetype 1 lc rgb "#1b9e77"
set linetype 2 lc rgb "#d95f02"
set linetype 3 lc rgb "#7570b3"
set linetype 4 lc rgb "#e7298a"
set linetype 5 lc rgb "#333333"
hosts = "lua5.1 luajit lua5.4"
titles = "'Lua 5.1' 'LuaJIT 2.1' 'Lua 5.4'"
do for [h = 1:3] {
    file = data . "/" . word(hosts, h) . ".dat"
    set title word(titles, h)
    plot for [c = 2:6] file using 1:c with linespoints lw 2 pt 7 title columnhead(c)
}
unset multiplot
