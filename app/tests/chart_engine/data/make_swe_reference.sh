#!/usr/bin/env bash
# Writes swe_reference.txt: positions, speeds and house cusps from Debian's swetest (the Swiss Ephemeris' own
# front end, the same library), for the ephemeris and chart tests. Run once; the output is committed.
#
# Each block starts with "@ DATE TIME LATITUDE LONGITUDE HOUSE_LETTER" (universal time, proleptic Gregorian,
# astronomical years; the time may have seconds), then "body<TAB>longitude<TAB>speed" lines (a body the library
# cannot compute prints as 0 0), "house N<TAB>cusp" lines and the library's "Ascendant" and "MC".
#
# swe_calc_ut takes delta T for the ephemeris that actually computed a body, while swetest takes it for the
# ephemeris it is told to use. The data files cover 1800 to 2399; outside them the library falls back to its
# Moshier ephemeris for the bodies the files hold, so those are made with -emos there (-eswe would be 80 s of
# delta T off in 44 BCE). The mean node, the mean and interpolated apogee and the interpolated perigee are
# computed without the files, so they keep -eswe in every year.
set -euo pipefail
cd "$(dirname "$0")"
edir=${EPHE_DIR:-/usr/share/libswe/ephe}

tidy() { sed -E $'s/ *\t */\t/g; s/ +$//; s/^house +/house /'; }

# block DATE TIME LATITUDE LONGITUDE LETTER [houses-only]
block() {
  local date=$1 time=$2 lat=$3 lon=$4 hsys=$5 y m d eph=-eswe
  [[ $date =~ ^(-?[0-9]+)-([0-9]{2})-([0-9]{2})$ ]]
  y=${BASH_REMATCH[1]} m=$((10#${BASH_REMATCH[2]})) d=$((10#${BASH_REMATCH[3]}))
  ((y < 1800 || y > 2399)) && eph=-emos
  local at=(-b"$d.$m.${y}greg" -ut"$time" -edir"$edir" -head)
  echo "@ $date $time $lat $lon $hsys"
  if [ "${6:-}" != houses-only ]; then
    # From the files: Sun..Pluto, true node, osculating apogee, Chiron, Pholus, Ceres, Pallas, Juno, Vesta.
    swetest "${at[@]}" "$eph" -p0123456789tBDEFGHI -fPls -g$'\t' 2>/dev/null | grep -vE '^(error|warning|using|$)' | tidy
    # Without them: mean node, mean and interpolated apogee, interpolated perigee.
    swetest "${at[@]}" -eswe -pmAcg -fPls -g$'\t' 2>/dev/null | grep -vE '^(error|warning|using|$)' | tidy
  fi
  swetest "${at[@]}" -eswe -p -house"$lon,$lat,$hsys" -fPl -g$'\t' 2>/dev/null | grep -E '^(house|Ascendant|MC) ' | tidy
}

{
  echo "# Made by make_swe_reference.sh with swetest $(dpkg-query -W -f='${Version}' swetest 2>/dev/null || true)"
  block -43-03-15 12:00 41.9 12.5 K          # BCE, Rome: no asteroids
  block 1492-10-12 16:00 -33.87 151.21 R     # before 1582, southern hemisphere
  block 1990-06-15 14:30 52.52 13.405 P      # modern, northern hemisphere
  block 2021-12-01 03:45 -34.6 -58.38 W      # modern, southern and western hemisphere
  block 2000-01-01 12:00 69.65 18.96 P       # above the polar circle: Placidus falls back to Porphyry
  # Every house system of the application at one moment.
  for letter in A D W N O V Y F H U L Q S i I B K P T C X M R; do
    block 1990-06-15 14:30 52.52 13.405 "$letter" houses-only
  done
  # Zone offsets with seconds: local mean time of Paris (+0:09:21 at 12:00), Sydney (+10:04:52 at 02:05 the
  # next day) and Rome (+0:49:56 at 12:50).
  block 1880-07-14 11:50:39 48.8566 2.3522 P
  block 1492-10-12 16:00:08 -33.87 151.21 R
  block -43-03-15 12:00:04 41.9 12.5 K
  # Before standard time the birthplace's own mean time (longitude / 15 h): Paris at 2.3522 E (+0:09:25);
  # Einstein (Ulm, +0:40) and Poe (Boston, the file's -5:00) from their AAF records.
  block 1880-07-14 11:50:35 48.8566 2.3522 P
  block 1879-03-14 10:50 48.4 10.0 P
  block 1809-01-19 06:48 42.35 -71.05 P
  # The public sample chart (15 September 1990 13:30 Moscow summer time) under every house system.
  block 1990-09-15 09:30 47.23627 38.9053 W
  for letter in A D N O V Y F H U L Q S i I B K P T C X M R; do
    block 1990-09-15 09:30 47.23627 38.9053 "$letter" houses-only
  done
  # Placidus, Koch and Sunshine (Makransky) near the poles: where the library cannot compute them it gives
  # Porphyry's cusps (the O blocks).
  for letter in P K O; do
    block 1990-06-15 14:30 66.5 13.405 "$letter" houses-only
    block 1990-06-15 14:30 66.6 13.405 "$letter" houses-only
    block 2021-12-01 03:45 -70 -58.38 "$letter" houses-only
  done
  for letter in K i O; do block 2000-01-01 12:00 69.65 18.96 "$letter" houses-only; done
  block 2000-03-20 12:00 69.65 18.96 i houses-only
} >swe_reference.txt
