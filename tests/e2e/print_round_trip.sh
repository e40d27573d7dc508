#!/usr/bin/env bash
# Specifications written back in the contract language read again: for each
# operator of the language, a contract that uses it is read, written by the
# command that writes the specification, read back and written again; the
# second reading must succeed and give the same text.
set -u
zelk=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
# domain (d discrete, t timed, h hybrid) | formula
rows=(
  "d|always (a -> b) and (a <-> b) and (a xor b) and !a and (a | b)"
  "d|then a and in the future b and never b and (a until b) and (a releases b)"
  "d|(a since b) and (a triggered b) and previously a and in the past b and historically a"
  "d|(o at next a) = 1 and (o at last a) = 2"
  "d|always ((o at next (a and b)) = (o at last a))"
  "d|i + o - 1 < 2 and i * 2 > 1 and i / 2 <= 1 and i mod 2 >= 0 and i != o and -i = o and next(o) = o"
  "d|r = 1.5 and f'1/2 = r and 1e3 = r and pi = r"
  "d|(w << 1) = 0ud4_1 and (w >> 1) = 0ud4_2 and extend(w, 2) = 0ud6_0 and resize(w, 2) = 0ud2_0"
  "d|signed(w) = 0sd4_0 and unsigned(signed(w)) = w and bool(word1(a))"
  "d|(a ? i : o) = 1 and case a : 1; TRUE : 2; esac = o"
  "d|abs(r) <= 1.0 and min(i, o) = max(i, o) and sin(r) = cos(r) and tan(r) = ln(r)"
  "d|exp(r) = r and asin(r) = acos(r) and atan(r) = sqrt(r)"
  "d|change(i) and rise(a) and fall(b) and count(a, b) = 1 and STEP"
  "d|always [1, 3] a and in the future within [0, 2] b and never [1, 2] a"
  "d|(a until [1, 2] b) and (a since [0, 1] b) and (a releases [1, 2] b) and (a triggered [0, 1] b)"
  "d|historically [0, 1] a"
  "t|X~ a and Y~ b and (o at next a) = 1"
  "t|always [1, +oo] a and in the past [2, +oo] b"
  "t|(a until [1, +oo] b) and (a since [0, +oo] b)"
  "t|time_until(next(a)) = 1.0 and time_since(next(b)) >= 2.0"
  "h|der(c) = 1.0 and e and always (c >= 0.0)"
)
for row in "${rows[@]}"; do
  IFS='|' read -r domain formula <<< "$row"
  case $domain in
    d) head=""; set="set zelk_discrete_time"; ports="INPUT PORT w : unsigned word[4];" ;;
    t) head="@requires timed-domain"; set="set zelk_timed"; ports="" ;;
    h) head=""; set=""; ports="INPUT PORT c : continuous; INPUT PORT e : event;" ;;
  esac
  { echo "$head"
    echo "COMPONENT Sys system"
    echo " INTERFACE"
    echo "  INPUT PORT a : boolean; INPUT PORT b : boolean;"
    [ "$domain" = h ] || echo "  INPUT PORT i : integer; INPUT PORT r : real; OUTPUT PORT o : integer;"
    echo "  $ports"
    echo "  CONTRACT k assume : TRUE; guarantee : $formula;"
  } > in.jov
  rm -f first.jov second.jov
  for step in "in.jov first.jov" "first.jov second.jov"; do
    read -r from to <<< "$step"
    printf '%s\nzelk_check_syntax -i %s\n_zelk_write_constraint_2_behaviour_model -o %s\nquit\n' "$set" "$from" "$to" > row.cmd
    "$zelk" -quiet -source row.cmd < /dev/null > row.out 2>&1
  done
  if [ ! -f second.jov ] || ! cmp -s first.jov second.jov; then
    echo "($domain) $formula: the written specification does not read back as it was"
    cat row.out; cat first.jov 2>/dev/null; failed=1
  fi
done
exit $failed
