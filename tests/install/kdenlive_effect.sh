#!/usr/bin/env bash
# Kdenlive's effect description of the filter, checked as Kdenlive reads it: well-formed XML,
# for the service frei0r.tinctor, every parameter one the plugin has (as MLT lists them), every
# default one the panel can show (a formula that compiles, a number inside its range, with
# Kdenlive's %out), and a project that uses the effect with those defaults rendered by melt, as
# Kdenlive renders it, to the frames tinctor makes.
# Usage: kdenlive_effect.sh EFFECT.xml TINCTOR   (the hosts find the plugin by themselves, or
# through FREI0R_PATH when the caller sets it)
set -euo pipefail
xml=$1
tinctor=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/make_clip.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

xmllint --noout "$xml" || fail "$xml is not well-formed"
field() { xmllint --xpath "string($1)" "$xml"; }
[ "$(field /effect/@tag)" = frei0r.tinctor ] || fail "the effect is not for frei0r.tinctor"

# MLT's description of the plugin lists its parameters' names as titles.
melt -query filter=frei0r.tinctor >plugin.yml 2>/dev/null || true
sed -n 's/^    title: //p' plugin.yml | sort >plugin-names
[ -s plugin-names ] || fail "melt does not describe frei0r.tinctor"
count=$(xmllint --xpath 'count(/effect/parameter)' "$xml")
: >effect-names
project=""
for ((i = 1; i <= count; i++)); do
    p="/effect/parameter[$i]"
    name=$(field "$p/@name")
    type=$(field "$p/@type")
    value=$(field "$p/@default")
    echo "$name" >>effect-names
    case $type in
        keywords)
            # Empty leaves the channel as it is (or to a settings file).
            [ -z "$value" ] || "$tinctor" check -b "$value" >/dev/null ||
                fail "$name: the default '$value' does not compile"
            ;;
        bool)
            [[ $value == 0 || $value == 1 ]] || fail "$name: '$value' is no switch"
            ;;
        url)
            [ -z "$value" ] || fail "$name: a settings file by default"
            ;;
        constant)
            # Kdenlive puts the clip's last frame for %out, here 2 of 0..2, and evaluates.
            value=$(awk "BEGIN { print ${value//%out/2} }")
            low=$(field "$p/@min")
            high=$(field "$p/@max")
            awk -v v="$value" -v f="$(field "$p/@factor")" -v low="$low" -v high="$high" \
                'BEGIN { s = v * (f == "" ? 1 : f); exit !(s >= low && s <= high) }' ||
                fail "$name: the default $value lies outside $low..$high"
            ;;
        *)
            fail "$name: a $type, which the panel has no field for here"
            ;;
    esac
    [ "$name" = blue ] && value='x * 8'
    project+="        <property name=\"$name\">$value</property>"$'\n'
done
sort effect-names | diff -u plugin-names - || fail "the effect's parameters are not the plugin's"

# A project as Kdenlive saves one: the clip in a playlist, the effect on it with every
# parameter the panel sets.
make_clip in.mkv
reference "$tinctor" in.mkv reference.bgra
cat >project.kdenlive <<XML
<?xml version="1.0" encoding="utf-8"?>
<mlt LC_NUMERIC="C" version="7.12.0" producer="main_bin">
  <profile description="32x16 25" width="32" height="16" progressive="1" sample_aspect_num="1"
    sample_aspect_den="1" display_aspect_num="2" display_aspect_den="1" frame_rate_num="25"
    frame_rate_den="1" colorspace="709"/>
  <producer id="producer0" in="0" out="2">
    <property name="resource">in.mkv</property>
    <property name="mlt_service">avformat</property>
    <property name="kdenlive:id">2</property>
  </producer>
  <playlist id="main_bin">
    <property name="kdenlive:docproperties.version">1.04</property>
    <entry producer="producer0" in="0" out="2"/>
  </playlist>
  <playlist id="playlist0">
    <entry producer="producer0" in="0" out="2">
      <filter id="filter0">
        <property name="mlt_service">frei0r.tinctor</property>
        <property name="kdenlive_id">frei0r.tinctor</property>
$project      </filter>
    </entry>
  </playlist>
  <tractor id="tractor0" in="0" out="2">
    <track producer="playlist0"/>
  </tractor>
</mlt>
XML
melt -quiet project.kdenlive -consumer avformat:project.bgra f=rawvideo pix_fmt=bgra 2>melt.err ||
    fail "melt cannot render the project: $(cat melt.err)"
# Nothing but the line that tells how many threads each frame gets.
! grep -v '^tinctor: frames rendered on up to [0-9]* threads\? each$' melt.err | grep -q 'tinctor:' ||
    fail "the filter says: $(cat melt.err)"
cmp -s project.bgra reference.bgra || fail "the project's frames are not tinctor's"
echo "Kdenlive effect: $count parameters, the plugin's; defaults valid; project rendered by melt"
