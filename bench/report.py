#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the tables of bench/run.sh from the results it left in a directory."""

import json
import sys

work = sys.argv[1]

print("| list | table rows | tablemason median | cat median | ratio "
      "| peak RSS | baseline + 4 x table |")
print("|---|---:|---:|---:|---:|---:|---:|")
with open(f"{work}/memory.txt") as memory:
    for line in memory:
        name, rows, peak, baseline, table_bytes = line.split()
        with open(f"{work}/{name}.json") as timings:
            medians = {r["command"]: r["median"] for r in json.load(timings)["results"]}
        limit = int(baseline) + 4 * int(table_bytes) // 1024
        print(f"| {name} | {rows} | {medians['tablemason'] * 1e3:.2f} ms "
              f"| {medians['cat'] * 1e3:.2f} ms | {medians['tablemason'] / medians['cat']:.2f} "
              f"| {peak} KiB | {limit} KiB |")

print()
print("| list | table rows | warnings | tablemason median "
      "| tablemason-build -o /dev/null | ratio | tablemason-build, new file | ratio |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
with open(f"{work}/build.txt") as build:
    for line in build:
        name, rows, warnings = line.split()
        with open(f"{work}/build-{name}.json") as timings:
            medians = {r["command"]: r["median"] for r in json.load(timings)["results"]}
        base = medians["tablemason"]
        print(f"| {name} | {rows} | {warnings} | {base * 1e3:.2f} ms "
              f"| {medians['checked'] * 1e3:.2f} ms | {medians['checked'] / base:.2f} "
              f"| {medians['new-file'] * 1e3:.2f} ms | {medians['new-file'] / base:.2f} |")

print()
print("| list | table rows | tablemason instructions / row | tablemason-build / row | ratio |")
print("|---|---:|---:|---:|---:|")
with open(f"{work}/instructions.txt") as counted:
    for line in counted:
        name, rows, _, _, plain, checked, ratio = line.split()
        print(f"| {name} | {rows} | {plain} | {checked} | {ratio} |")

with open(f"{work}/placement.json") as placement:
    runs = json.load(placement)["benchmarks"]
medians = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
print()
print("| order (20 000 rows) | insertOpcode median | front scan median | speed-up |")
print("|---|---:|---:|---:|")
for order in ("ascending", "descending", "shuffled"):
    table = medians[f"placeByTable/{order}"]
    scan = medians[f"placeByFrontScan/{order}"]
    print(f"| {order} | {table:.2f} ms | {scan:.2f} ms | {scan / table:.1f} |")
