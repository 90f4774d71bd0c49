#!/usr/bin/env python3
"""The benchmark's measurements and its report; bench/run.sh sets up the build, Wine and the display.

    bench.py BUILD_DIR WORK_DIR RESULTS_MD

Figures only: nothing here passes or fails on a speed.
"""
import json
import os
import platform
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import time
import urllib.parse
import urllib.request
from datetime import datetime, timezone

MIB = 1 << 20
# Runs per file size; BENCH_LARGE_RUNS=0 leaves the 1 GiB file out.
RUNS = {16 * MIB: 5, 1024 * MIB: int(os.environ.get("BENCH_LARGE_RUNS", "1"))}
SIZES = [size for size, runs in RUNS.items() if runs > 0]
PING_PERIOD_MS = 20
TRICKLE_RATE = 2 * MIB
START_RUNS = 10

port = 47811  # set from the build in main()

HERE = os.path.dirname(os.path.abspath(__file__))


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_pattern(path, size):
    """A fixed pattern: 1 MiB blocks of 0..255, each opening with its own number."""
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    base = bytes(range(256)) * (MIB // 256)
    with open(path + ".part", "wb") as f:
        for k in range(size // MIB):
            f.write(struct.pack("<Q", k) + base[8:])
    os.replace(path + ".part", path)


def warm(path):
    with open(path, "rb") as f:
        while f.read(16 * MIB):
            pass


def fetch(path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=30) as r:
        return r.read().decode()


def choose(path, rate=0):
    fetch(f"/bench/select?file={urllib.parse.quote(os.path.abspath(path))}&rate={rate}")


def last_transfer():
    return json.loads(fetch("/bench/last"))


def parse(text):
    out = {}
    for line in text.replace("\r", "").splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            out[k] = v
    return out


def samples(value):
    return [float(x) for x in value.split(",") if x]


def percentile(values, p):
    if not values:
        return float("nan")
    v = sorted(values)
    return v[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))]


def settle(*paths):
    for p in paths:
        if os.path.exists(p):
            os.remove(p)
    # Dirty pages of the last run are written out before the next one is timed.
    os.sync()


class Bench:
    def __init__(self, build, work):
        self.build = os.path.abspath(build)
        self.work = os.path.abspath(work)
        self.probe = os.path.join(self.build, "bench", "BenchProbe.exe")
        self.yardsticks = [os.path.join(self.build, "bench", n) for n in ("BenchTrivial.exe", "BenchImports.exe")]
        self.game = os.path.join(self.work, "jeu dravik")
        self.updater = os.path.join(self.game, "Project2.exe")
        os.makedirs(self.game, exist_ok=True)
        shutil.copy2(os.path.join(self.build, "tests", "app", "updater", "Project2.exe"), self.updater)
        self.downloaded = os.path.join(self.game, "dravik.exe")
        self.backup = os.path.join(self.game, "DravikAncien.exe")

    def wine(self, *args, timeout=1500):
        r = subprocess.run(["wine", self.probe, *args], capture_output=True, text=True, timeout=timeout)
        if r.returncode != 0:
            raise RuntimeError(f"BenchProbe {args[0]} failed ({r.returncode}): {r.stderr.strip()}")
        return parse(r.stdout)

    def curl(self, pattern, size):
        out = os.path.join(self.work, "curl.out")
        settle(out)
        r = subprocess.run(["curl", "-s", "-S", "-o", out, "-w", "%{time_total} %{size_download}",
                            f"http://127.0.0.1:{port}/dravik.exe"], capture_output=True, text=True, check=True)
        seconds, got = r.stdout.split()
        ok = int(got) == size and os.path.getsize(out) == size
        settle(out)
        return {"seconds": float(seconds), "complete": ok}

    def updater_run(self, pattern, size, ping_ms):
        settle(self.downloaded, self.backup)
        r = self.wine("download", win(self.updater), win(self.game) + "\\", win(pattern), str(ping_ms))
        server = last_transfer()
        res = {
            "seconds": float(r["seconds"]),
            "complete": r["complete"] == "1" and server is not None and server["bytes"] == size,
            "peak_ws": int(r["peak_working_set"]),
            "peak_pf": int(r["peak_pagefile"]),
            "pings": samples(r.get("ping_ms", "")),
            "unanswered": int(r["pings_unanswered"]),
            "server_seconds": server["seconds"] if server else float("nan"),
        }
        settle(self.downloaded, self.backup)
        return res

    def run(self):
        results = {"downloads": {}, "answers": [], "starts": {}}
        patterns = {}
        for size in SIZES:
            patterns[size] = os.path.join(self.work, f"pattern-{size // MIB}MiB.bin")
            make_pattern(patterns[size], size)

        for size in SIZES:
            pattern = patterns[size]
            warm(pattern)
            choose(pattern)
            curls, ups = [], []
            for i in range(RUNS[size]):
                print(f"  {size // MIB} MiB, run {i + 1}/{RUNS[size]}: curl", flush=True)
                curls.append(self.curl(pattern, size))
                print(f"  {size // MIB} MiB, run {i + 1}/{RUNS[size]}: updater", flush=True)
                ups.append(self.updater_run(pattern, size, 0))
            results["downloads"][size] = {"curl": curls, "updater": ups}

        small = patterns[SIZES[0]]
        for label, rate in ((f"full speed, {SIZES[0] // MIB} MiB", 0),
                            (f"trickled at {TRICKLE_RATE // MIB} MiB/s (a 64 KiB block every "
                             f"{1000 * 64 * 1024 / TRICKLE_RATE:.0f} ms), {SIZES[0] // MIB} MiB", TRICKLE_RATE)):
            print(f"  answer times: {label}", flush=True)
            choose(small, rate)
            r = self.updater_run(small, SIZES[0], PING_PERIOD_MS)
            results["answers"].append((label, r))

        print("  start times", flush=True)
        settle(self.downloaded, self.backup)
        choose(small)
        r = self.wine("starts", win(self.updater), win(self.game) + "\\", str(START_RUNS), *map(win, self.yardsticks))
        for k, v in r.items():
            if k.startswith("start_ms."):
                results["starts"][k[len("start_ms."):]] = samples(v)
        return results


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    mem = "unknown"
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                mem = f"{int(line.split()[1]) / (1 << 20):.1f} GiB"
                break
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    commit = subprocess.run(["git", "-C", HERE, "describe", "--always", "--dirty"], capture_output=True,
                            text=True).stdout.strip()
    return {
        "Date": datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "CPU": model,
        "nproc": str(os.cpu_count()),
        "Memory": mem,
        "Load average at start": " ".join(f"{x:.2f}" for x in os.getloadavg()),
        "Load average at end": "",  # filled in after the run: others share this machine
        "System": f"{platform.system()} {platform.release()}, {wine}",
        "Commit": commit,
        "Game server": f"127.0.0.1:{port} (bench/server.py)",
    }


def mib_s(size, seconds):
    return size / MIB / seconds if seconds > 0 else float("nan")


def report(info, results):
    lines = ["# Benchmark of the updater", "",
             "Made by `bash bench/run.sh`. Figures of one run on this machine; they assert nothing.", ""]
    lines += ["| Machine | |", "|---|---|"] + [f"| {k} | {v} |" for k, v in info.items()] + [""]

    lines += ["## Download: the updater under Wine against native curl", "",
              "Same file, same local server (full speed). Updater: from the button press until it lets go of "
              "the written file; curl: `time_total` of `curl -o`. Median of the runs.", "",
              "| File | Runs | Updater (s) | Updater (MiB/s) | curl (s) | curl (MiB/s) | Updater ÷ curl | All complete |",
              "|---|---|---|---|---|---|---|---|"]
    for size, d in results["downloads"].items():
        u = statistics.median(r["seconds"] for r in d["updater"])
        c = statistics.median(r["seconds"] for r in d["curl"])
        ok = all(r["complete"] for r in d["updater"] + d["curl"])
        lines.append(f"| {size // MIB} MiB | {len(d['updater'])} | {u:.3f} | {mib_s(size, u):.1f} | {c:.3f} | "
                     f"{mib_s(size, c):.1f} | {mib_s(size, u) / mib_s(size, c):.4f} | {'yes' if ok else 'NO'} |")
    lines.append("")

    lines += ["## Peak memory of the updater", "",
              "Read with GetProcessMemoryInfo just before the updater is ended, after each download run "
              "(largest of the runs). Flat across sizes means the body is streamed to the file.", "",
              "| File | PeakWorkingSetSize (MiB) | PeakPagefileUsage (MiB) |", "|---|---|---|"]
    for size, d in results["downloads"].items():
        ws = max(r["peak_ws"] for r in d["updater"]) / MIB
        pf = max(r["peak_pf"] for r in d["updater"]) / MIB
        lines.append(f"| {size // MIB} MiB | {ws:.1f} | {pf:.1f} |")
    lines.append("")

    lines += ["## Answer time of the window during a download", "",
              f"SendMessageTimeout(WM_NULL) to the dialog every {PING_PERIOD_MS} ms from the press until the "
              "download ends.", "",
              "| Transfer | Seconds | Samples | Unanswered (10 s) | Median (ms) | 99th percentile (ms) | Max (ms) |",
              "|---|---|---|---|---|---|---|"]
    for label, r in results["answers"]:
        p = r["pings"]
        lines.append(f"| {label} | {r['seconds']:.2f} | {len(p)} | {r['unanswered']} | {percentile(p, 0.5):.2f} | "
                     f"{percentile(p, 0.99):.2f} | {percentile(p, 1.0):.2f} |")
    lines.append("")

    names = {"second_updater": "second updater (ends at the mutex)",
             "BenchTrivial": "trivial console program (`int main(){return 0;}`)",
             "BenchImports": "empty window program importing the updater's system DLLs"}
    starts = results["starts"]
    base = statistics.median(starts["BenchTrivial"]) if "BenchTrivial" in starts else float("nan")
    lines += ["## Start to end of a second updater", "",
              "While a first updater shows its dialog in the same prefix; CreateProcess until the process has "
              "ended, timed inside Wine, the programs taking turns.", "",
              "| Program | Runs | Median (ms) | Min (ms) | Max (ms) | Median ÷ trivial |", "|---|---|---|---|---|---|"]
    for key, v in starts.items():
        m = statistics.median(v)
        lines.append(f"| {names.get(key, key)} | {len(v)} | {m:.1f} | {min(v):.1f} | {max(v):.1f} | {m / base:.2f} |")
    lines.append("")
    return "\n".join(lines)


def test_port(build):
    """The port the test updater was built to fetch from (the tests' game server)."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("DRAVIK_TEST_PORT:"):
                return int(line.split("=", 1)[1])
    return 47811


def wait_for_port(seconds):
    """Other engineers' tests take the same port for a while: wait for them, do not fight them."""
    until = time.monotonic() + seconds
    while True:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) != 0:
                return True
        if time.monotonic() > until:
            return False
        time.sleep(1)


def main():
    build, work, out = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    global port
    port = test_port(build)
    if not wait_for_port(180):
        sys.exit(f"port {port} stays in use: another test or benchmark runs the game server")
    info = machine()
    ready = os.path.join(work, "server.ready")
    if os.path.exists(ready):
        os.remove(ready)
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), str(port), ready])
    try:
        for _ in range(100):
            if os.path.exists(ready):
                break
            if server.poll() is not None:
                sys.exit("the benchmark server did not start")
            time.sleep(0.05)
        results = Bench(build, work).run()
    finally:
        server.terminate()
        server.wait(10)
    info["Load average at end"] = " ".join(f"{x:.2f}" for x in os.getloadavg())
    text = report(info, results)
    with open(out, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
