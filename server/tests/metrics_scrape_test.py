#!/usr/bin/env python3
"""Scrapes a running sorvane-server's /metrics as Prometheus would and reads it
with prometheus_client's parser: the text must parse, every family must be
typed, histograms must add up, counters must move with requests, and nothing
is served on the API address.

usage: metrics_scrape_test.py PATH-TO-sorvane-server
"""
import os
import re
import subprocess
import sys
import tempfile
import threading
import urllib.error
import urllib.request

from prometheus_client.parser import text_string_to_metric_families


def start(binary, folder):
    proc = subprocess.Popen(
        [binary, "--listen", "127.0.0.1:0", "--metrics-listen", "127.0.0.1:0",
         "--database", "sqlite:" + os.path.join(folder, "m.db")],
        stderr=subprocess.PIPE, text=True)
    api = metrics = None
    for line in proc.stderr:
        if m := re.search(r"listening on 127\.0\.0\.1:(\d+)", line):
            api = int(m.group(1))
        if m := re.search(r"metrics on 127\.0\.0\.1:(\d+)", line):
            metrics = int(m.group(1))
            break
    if not api or not metrics:
        proc.kill()
        raise SystemExit("the server did not say where it listens")
    # The access log goes on on standard error: keep reading it so the server never blocks.
    threading.Thread(target=lambda: [None for _ in proc.stderr], daemon=True).start()
    return proc, api, metrics


def fetch(url, data=None):
    try:
        with urllib.request.urlopen(urllib.request.Request(url, data=data), timeout=10) as r:
            return r.status, r.headers.get("Content-Type", ""), r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.headers.get("Content-Type", ""), e.read().decode()


def scrape(port):
    status, content_type, body = fetch(f"http://127.0.0.1:{port}/metrics")
    assert status == 200, status
    assert content_type.startswith("text/plain; version=0.0.4"), content_type
    families = {f.name: f for f in text_string_to_metric_families(body)}
    # The parser accepts samples without a TYPE line; Prometheus would call them untyped.
    for line in body.splitlines():
        if line and not line.startswith("#"):
            name = re.match(r"[a-zA-Z_:][a-zA-Z0-9_:]*", line).group(0)
            base = re.sub(r"_(bucket|sum|count|total)$", "", name)
            assert f"# TYPE {name} " in body or f"# TYPE {base} " in body or \
                f"# TYPE {base}_total " in body, f"untyped sample {name}"
    return families


def value(families, family, sample_name, **labels):
    for s in families[family].samples:
        if s.name == sample_name and all(s.labels.get(k) == v for k, v in labels.items()):
            return s.value
    return None


def check_histograms(families):
    for f in families.values():
        if f.type != "histogram":
            continue
        by_action = {}
        for s in f.samples:
            by_action.setdefault(s.labels.get("action"), []).append(s)
        for action, samples in by_action.items():
            buckets = [s for s in samples if s.name.endswith("_bucket")]
            counts = [s.value for s in buckets]
            assert counts == sorted(counts), f"{action}: buckets are not cumulative"
            assert buckets[-1].labels["le"] == "+Inf"
            total = [s.value for s in samples if s.name.endswith("_count")][0]
            assert buckets[-1].value == total, f"{action}: +Inf bucket is not the count"


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        proc, api, metrics = start(binary, folder)
        try:
            base = f"http://127.0.0.1:{api}/index.php?r=api/"
            first = scrape(metrics)
            health = f"http://127.0.0.1:{api}/health"
            for _ in range(3):
                assert fetch(health)[0] == 200
            _, _, token = fetch(base + "apitoken")
            body = f"tokenID={token.strip()}&username=nobody&password=wrong".encode()
            assert fetch(base + "login", body)[0] == 401

            after = scrape(metrics)
            check_histograms(after)
            requests = "sorvane_requests"
            before_health = value(first, requests, "sorvane_requests_total",
                                  action="/health", status="200") or 0
            assert value(after, requests, "sorvane_requests_total",
                         action="/health", status="200") == before_health + 3
            assert value(after, "sorvane_failed_logins", "sorvane_failed_logins_total") == 1
            assert value(after, "sorvane_request_duration_seconds",
                         "sorvane_request_duration_seconds_count", action="api/login") == 1
            for gauge in ("sorvane_worker_queue_length", "sorvane_db_sessions_in_use"):
                assert after[gauge].type == "gauge", gauge

            assert fetch(f"http://127.0.0.1:{api}/metrics")[0] == 404, "served on the API"
            assert fetch(f"http://127.0.0.1:{metrics}/other")[0] == 404
            assert fetch(f"http://127.0.0.1:{metrics}/metrics", b"x=1")[0] == 404
        finally:
            proc.terminate()
            proc.wait(timeout=30)
    print("metrics scrape: ok")


if __name__ == "__main__":
    main()
