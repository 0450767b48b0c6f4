#!/usr/bin/env python3
"""Builds data/gazetteer.json, the offline place list of the backend's place lookup.

Source: the time-zone database's zone.tab and iso3166.tab (public domain, Debian's tzdata package):
one well-known city per zone with its coordinates. Run again after a tzdata update:
    backend/scripts/make_gazetteer.py [/usr/share/zoneinfo] > backend/data/gazetteer.json
"""
import json
import re
import sys


def coordinate(text, degree_digits):
    sign = -1 if text[0] == "-" else 1
    digits = text[1:]
    degrees = int(digits[:degree_digits])
    minutes = int(digits[degree_digits:degree_digits + 2])
    seconds = int(digits[degree_digits + 2:] or 0)
    return sign * round(degrees + minutes / 60 + seconds / 3600, 4)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/zoneinfo"
    countries = {}
    with open(f"{root}/iso3166.tab", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, name = line.rstrip("\n").split("\t")[:2]
            countries[code] = name
    places = []
    seen = set()
    with open(f"{root}/zone.tab", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            code, coords, zone = fields[:3]
            match = re.fullmatch(r"([+-]\d+)([+-]\d+)", coords)
            lat_text, lon_text = match.groups()
            latitude = coordinate(lat_text, 2)
            longitude = coordinate(lon_text, 3)
            city = zone.split("/")[-1].replace("_", " ")
            place_id = re.sub(r"[^a-z0-9]+", "-", zone.lower()).strip("-")
            if place_id in seen:
                raise SystemExit(f"duplicate place id {place_id}")
            seen.add(place_id)
            places.append({
                "id": place_id,
                "name": f"{city}, {countries.get(code, code)}",
                "latitude": latitude,
                "longitude": longitude,
                "zone": zone,
            })
    places.sort(key=lambda p: p["name"])
    json.dump({"source": "IANA time zone database (zone.tab, iso3166.tab), public domain",
               "places": places}, sys.stdout, ensure_ascii=False, indent=0)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
