#!/usr/bin/env python3
"""Whole-stream benchmark: the simulator serves N looped H.264 streams over
RTSP/UDP and three clients take them in turn, each as processes of its own:
the driver (wrenfield-host capture --discard), FFmpeg (-c copy -f null) and
GStreamer (rtspsrc ! rtph264depay ! fakesink). Run by bench/stream-bench.sh,
which builds what it needs; see there for the method.
"""
import argparse
import csv
import fcntl
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.request

TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024
FPS = 25


def cpu_seconds(pid):
    """user + system seconds of one process (all its threads), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
        return None


def status_kib(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Simulator:
    def __init__(self, camsim, stream, channels, lockstep=False):
        # Each session runs on a picture clock of its own, as separate cameras
        # do; lockstep sends every stream's pictures at one instant.
        self.proc = subprocess.Popen(
            [camsim, "--h264-file", stream, "--channels", str(max(channels, 1)), "--size", "1920x1080",
             "--session-timeout", "10"] + (["--h264-lockstep"] if lockstep else []),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the simulator did not start")
        ready = json.loads(line)
        self.rtsp_port = ready["rtsp_port"]
        self.http_port = ready["http_port"]
        self.control = f"http://127.0.0.1:{ready['control_port']}/camsim/"

    def call(self, action):
        with urllib.request.urlopen(self.control + action, timeout=5) as reply:
            return json.loads(reply.read())

    def sent(self):
        return self.call("status")["rtsp_pictures_sent"]

    def url(self, channel):
        return f"rtsp://127.0.0.1:{self.rtsp_port}/live{channel + 1}"

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Client:
    """One way of receiving N streams: its processes, how to stop them, how to count."""

    name = ""

    def __init__(self, args, sim, n, workdir):
        self.args, self.sim, self.n, self.workdir = args, sim, n, workdir
        self.procs = []
        self.outputs = []

    def spawn(self, command, env=None):
        out = open(os.path.join(self.workdir, f"{self.name}-{len(self.procs)}.log"), "w+")
        self.outputs.append(out)
        self.procs.append(subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=env,
                                           stdin=subprocess.DEVNULL))

    def cpu(self):
        values = [cpu_seconds(p.pid) for p in self.procs]
        return None if any(v is None for v in values) else sum(values)

    def rss_kib(self):
        return sum(status_kib(p.pid, "VmHWM") for p in self.procs)

    def current_rss_kib(self):
        return sum(status_kib(p.pid, "VmRSS") for p in self.procs)

    def alive(self):
        return all(p.poll() is None for p in self.procs)

    def after_pause(self):
        """Called while the simulator is paused, all sent pictures arrived."""

    # FFmpeg lets the first signal interrupt only its main loop, which waits for a packet
    # that a paused camera never sends; the second one ends a blocked read too.
    second_signal = False

    def stop(self):
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(signal.SIGINT)
        if self.second_signal:
            time.sleep(0.5)
            for p in self.procs:
                if p.poll() is None:
                    p.send_signal(signal.SIGINT)
        deadline = time.monotonic() + 15
        for p in self.procs:
            try:
                p.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        texts = []
        for out in self.outputs:
            out.seek(0)
            texts.append(out.read())
            out.close()
        return texts

    def received(self, texts):
        raise NotImplementedError

    def latency(self):
        return None


class FfmpegClient(Client):
    second_signal = True

    def __init__(self, args, sim, n, workdir, one_process):
        self.name = "ffmpeg-1proc" if one_process else "ffmpeg"
        super().__init__(args, sim, n, workdir)
        base = ["ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-v", "verbose"]
        if one_process:
            command = list(base)
            for c in range(n):
                command += ["-rtsp_transport", "udp", "-i", sim.url(c)]
            for c in range(n):
                command += ["-map", f"{c}:v", "-c", "copy", "-f", "null", "-"]
            self.spawn(command)
        else:
            for c in range(n):
                self.spawn(base + ["-rtsp_transport", "udp", "-i", sim.url(c), "-c", "copy", "-f", "null", "-"])

    def received(self, texts):
        total = 0
        for text in texts:
            for m in re.finditer(r"Output stream #\d+:\d+ \(video\): (\d+) packets muxed", text):
                total += int(m.group(1))
        return total


class GstClient(Client):
    name = "gstreamer"

    def __init__(self, args, sim, n, workdir):
        super().__init__(args, sim, n, workdir)
        command = ["gst-launch-1.0", "-v"]
        for c in range(n):
            # fpsdisplaysink around the fakesink only counts: it reports the pictures that
            # reached the sink once a second, from the streaming thread, on the next picture.
            command += ["rtspsrc", f"location={sim.url(c)}", "protocols=udp", "latency=0", "!",
                        "rtph264depay", "!", "video/x-h264,alignment=au", "!",
                        "fpsdisplaysink", f"name=count{c}", "text-overlay=false",
                        "video-sink=fakesink", "sync=false", "fps-update-interval=1000"]
        self.spawn(command)

    def counts(self):
        self.outputs[0].flush()
        with open(self.outputs[0].name) as f:
            text = f.read()
        last = {}
        for m in re.finditer(r"GstFPSDisplaySink:count(\d+): last-message = rendered: (\d+)", text):
            last[int(m.group(1))] = int(m.group(2))
        return last

    def after_pause(self):
        # The counter shows itself only with a picture: once the camera sends again, the
        # first report of each branch counts the pictures up to the pause plus that one.
        self.before = self.counts()
        self.sim.call("resume")
        deadline = time.monotonic() + 6
        while time.monotonic() < deadline:
            now = self.counts()
            if len(now) == self.n and all(now[c] != self.before.get(c) for c in now):
                break
            time.sleep(0.2)
        self.final = self.counts()

    def received(self, texts):
        return sum(max(0, v - 1) if v != self.before.get(c) else v for c, v in self.final.items())


class DriverClient(Client):
    name = "driver"

    def __init__(self, args, sim, n, workdir):
        super().__init__(args, sim, n, workdir)
        self.latency_file = os.path.join(workdir, f"latency-{n}.txt")
        if os.path.exists(self.latency_file):
            os.remove(self.latency_file)
        env = dict(os.environ, WRENFIELD_LATENCY_FILE=self.latency_file)
        camera = args.camera_text.format(http_port=sim.http_port, rtsp_port=sim.rtsp_port, inputs=max(n, 1))
        command = [args.host, "capture", camera, "--rtsp", "--codec", "h264", "--quiet",
                   "--out", os.path.join(workdir, "host-out")]
        for c in range(n):
            command += ["--channel", str(c)]
        command += ["--seconds", str(args.driver_seconds), "--discard", "--json"]
        self.spawn(command, env)

    def received(self, texts):
        # The JSON summary: every picture count it holds, summed over the channels.
        for line in reversed(texts[0].splitlines()):
            line = line.strip()
            if not line.startswith("{"):
                continue
            try:
                summary = json.loads(line)
            except ValueError:
                continue
            return sum_pictures(summary)
        return 0

    def latency(self):
        return read_histogram(self.latency_file)


def sum_pictures(node):
    if isinstance(node, dict):
        total = 0
        for key, value in node.items():
            if key in ("pictures", "frames") and isinstance(value, int):
                total += value
            else:
                total += sum_pictures(value)
        return total
    if isinstance(node, list):
        return sum(sum_pictures(v) for v in node)
    return 0


def read_histogram(path):
    """Lines "<upper bound in microseconds> <count>", as the driver's probe writes them."""
    try:
        with open(path) as f:
            rows = [tuple(int(x) for x in line.split()[:2]) for line in f if line[:1].isdigit()]
    except OSError:
        return None
    total = sum(c for _, c in rows)
    if total == 0:
        return None

    def quantile(q):
        seen = 0
        for bound, count in rows:
            seen += count
            if seen >= q * total:
                return bound
        return rows[-1][0]

    largest = max(b for b, c in rows if c > 0)
    return {"p50_us": quantile(0.5), "p99_us": quantile(0.99), "max_us": largest, "samples": total}


def wait_flowing(sim, n, client, limit):
    """Until the camera has sent a second's pictures on every stream (or the time is up)."""
    deadline = time.monotonic() + limit
    previous, then = sim.sent(), time.monotonic()
    while time.monotonic() < deadline and client.alive():
        time.sleep(1.0)
        now, at = sim.sent(), time.monotonic()
        if (now - previous) / (at - then) >= 0.95 * n * FPS:
            return True
        previous, then = now, at
    return False


def run_client(args, make, n, workdir, rss_samples=None):
    sim = Simulator(args.camsim, args.stream, n, args.lockstep)
    try:
        client = make(args, sim, n, workdir)
        sent_before = 0
        flowing = wait_flowing(sim, n, client, args.warmup_limit)
        time.sleep(1.0)
        load = load_average()
        c0, s0, t0 = client.cpu(), cpu_seconds(sim.proc.pid), time.monotonic()
        window = args.long_seconds if rss_samples is not None else args.seconds
        next_sample = t0
        while time.monotonic() < t0 + window and client.alive():
            if rss_samples is not None and time.monotonic() >= next_sample:
                rss_samples.append((round(time.monotonic() - t0), client.current_rss_kib()))
                next_sample += 10
            time.sleep(0.2)
        c1, s1, t1 = client.cpu(), cpu_seconds(sim.proc.pid), time.monotonic()
        peak = client.rss_kib()
        sim.call("pause")
        time.sleep(1.5)
        sent = sim.sent() - sent_before
        client.after_pause()
        texts = client.stop()
        received = client.received(texts)
        elapsed = t1 - t0
        cpu = (c1 - c0) if c0 is not None and c1 is not None else float("nan")
        row = {
            "n": n, "client": client.name, "window_s": round(elapsed, 1),
            "cpu_s_per_stream_min": round(cpu / n / (elapsed / 60), 3),
            "cpu_pct_of_core": round(100 * cpu / elapsed, 1),
            "peak_rss_mib": round(peak / 1024, 1),
            "peak_rss_mib_per_stream": round(peak / 1024 / n, 2),
            "received": received, "sent": sent,
            "camsim_cpu_pct": round(100 * (s1 - s0) / elapsed, 1),
            "load": load, "flowing": flowing,
            "pacing": "lockstep" if args.lockstep else "own",
        }
        lat = client.latency()
        if lat:
            row.update(lat)
        return row
    finally:
        sim.stop()


def keeps_up(row):
    """The client got every stream flowing and received all that was sent."""
    return bool(row.get("flowing")) and row["received"] >= row["sent"]


def locked(function):
    """The shared lock of the machine's RTSP and simulator runs, held for one N at a time."""
    with open("/tmp/wf-tests.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            return function()
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


FIELDS = ["n", "client", "window_s", "cpu_s_per_stream_min", "cpu_pct_of_core", "peak_rss_mib",
          "peak_rss_mib_per_stream", "received", "sent", "p50_us", "p99_us", "max_us", "samples",
          "camsim_cpu_pct", "load", "flowing", "pacing"]


def write_results(rows, out, notes, suffix=""):
    with open(os.path.join(out, f"stream-bench{suffix}.csv"), "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=FIELDS, extrasaction="ignore")
        writer.writeheader()
        writer.writerows(rows)
    with open(os.path.join(out, f"stream-bench{suffix}.md"), "w") as f:
        f.write(f"Pacing: {'lockstep (every stream at one instant)' if rows and rows[0].get('pacing') == 'lockstep' else 'a picture clock per stream'}\n\n")
        f.write("| N | client | CPU s / stream-min | % of one core | peak RSS MiB | RSS MiB / stream | "
                "pictures received / sent | latency p50 / p99 / max µs | camsim % core | load (1/5/15) |\n")
        f.write("|---|---|---|---|---|---|---|---|---|---|\n")
        for r in rows:
            lat = f"{r['p50_us']} / {r['p99_us']} / {r['max_us']}" if "p50_us" in r else ""
            f.write(f"| {r['n']} | {r['client']} | {r['cpu_s_per_stream_min']} | {r['cpu_pct_of_core']} | "
                    f"{r['peak_rss_mib']} | {r['peak_rss_mib_per_stream']} | {r['received']} / {r['sent']} | "
                    f"{lat} | {r['camsim_cpu_pct']} | {r['load']} |\n")
        f.write("\n" + "\n".join(notes) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--camsim", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--stream", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--counts", default="1,16,64")
    parser.add_argument("--clients", default="driver,ffmpeg,gstreamer")
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--warmup-limit", type=float, default=60)
    parser.add_argument("--driver-seconds", type=int, default=3600)
    parser.add_argument("--camera-text", default="http://admin:admin@127.0.0.1:{http_port}?inputs={inputs}")
    parser.add_argument("--long", action="store_true", help="also the 10-minute RSS run of the driver")
    parser.add_argument("--lockstep", action="store_true",
                        help="every stream's pictures at one instant, instead of a clock per stream")
    parser.add_argument("--suffix", default="", help="appended to the result file names")
    parser.add_argument("--long-seconds", type=float, default=600)
    parser.add_argument("--long-streams", type=int, default=16)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    counts = [int(x) for x in args.counts.split(",")]
    clients = args.clients.split(",")
    rows, notes = [], []
    ffmpeg_one = {}  # N -> cheaper in one process

    for n in counts:
        def one_n():
            result = []
            for name in clients:
                makers = []
                if name == "driver":
                    makers.append(DriverClient)
                elif name == "gstreamer":
                    makers.append(GstClient)
                elif name == "ffmpeg":
                    # Both ways at 16 streams; elsewhere the way that was cheaper there.
                    if n == 1:
                        makers.append(lambda a, s, k, w: FfmpegClient(a, s, k, w, False))
                    elif n == 16 or 16 not in ffmpeg_one:
                        makers.append(lambda a, s, k, w: FfmpegClient(a, s, k, w, False))
                        makers.append(lambda a, s, k, w: FfmpegClient(a, s, k, w, True))
                    else:
                        makers.append(lambda a, s, k, w: FfmpegClient(a, s, k, w, ffmpeg_one[16]))
                for make in makers:
                    row = run_client(args, make, n, args.out)
                    print(json.dumps(row), flush=True)
                    result.append(row)
            return result

        got = locked(one_n)
        if n == 16 or (16 not in counts and n == counts[-1]):
            ways = {r["client"]: r for r in got if r["client"].startswith("ffmpeg")}
            per = {k: r["cpu_s_per_stream_min"] for k, r in ways.items()}
            if "ffmpeg" in per and "ffmpeg-1proc" in per:
                # A way that does not keep up is cheap only because it
                # receives little: it is never the one a user would pick.
                one, each = keeps_up(ways["ffmpeg-1proc"]), keeps_up(ways["ffmpeg"])
                ffmpeg_one[16] = one if one != each else per["ffmpeg-1proc"] < per["ffmpeg"]
                notes.append(f"FFmpeg at N={n}: one process per stream {per['ffmpeg']} CPU s/stream-min, "
                             f"one process with {n} inputs {per['ffmpeg-1proc']}: "
                             f"{'one process' if ffmpeg_one[16] else 'one process per stream'} is cheaper "
                             "and is used for the ratios.")
        rows += got

    # Ratios of the driver to the cheaper FFmpeg way and to GStreamer, per N.
    for n in counts:
        at = {r["client"]: r for r in rows if r["n"] == n}
        if "driver" not in at:
            continue
        ff = [r for k, r in at.items() if k.startswith("ffmpeg") and keeps_up(r)]
        drv = at["driver"]["cpu_s_per_stream_min"]
        parts = [f"N={n}:"]
        if ff:
            best = min(ff, key=lambda r: r["cpu_s_per_stream_min"])
            parts.append(f"driver/FFmpeg ({best['client']}) = {drv / best['cpu_s_per_stream_min']:.2f}")
        if "gstreamer" in at:
            parts.append(f"driver/GStreamer = {drv / at['gstreamer']['cpu_s_per_stream_min']:.2f}")
        notes.append(" ".join(parts) + " (CPU per stream)")

    if args.long:
        samples = []
        row = locked(lambda: run_client(args, DriverClient, args.long_streams, args.out, samples))
        row["client"] = "driver-long"
        rows.append(row)
        with open(os.path.join(args.out, "stream-bench-rss.csv"), "w") as f:
            f.write("seconds,rss_kib\n")
            for s, kib in samples:
                f.write(f"{s},{kib}\n")
        if len(samples) >= 3:
            first = samples[1][1]  # after the first 10 s, once every channel runs
            last = samples[-1][1]
            growth = (last - first) / 1024
            flat = abs(growth) <= 0.05 * first / 1024 + 1
            notes.append(f"Long run, {args.long_streams} streams, {args.long_seconds:.0f} s: RSS {first / 1024:.1f} MiB "
                         f"at 10 s, {last / 1024:.1f} MiB at the end ({growth:+.1f} MiB): "
                         f"{'flat' if flat else 'GROWING'}")

    write_results(rows, args.out, notes, args.suffix)
    for line in notes:
        print(line)
    print(f"results: {os.path.join(args.out, f'stream-bench{args.suffix}.md')} and stream-bench{args.suffix}.csv")


if __name__ == "__main__":
    sys.exit(main())
