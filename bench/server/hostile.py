#!/usr/bin/env python3
"""Replays hostile input, floods and races against a running sorvane-server and
prints, per case, how many requests were tried, how many were handled as they
should be, and how many were faulty (a crash, a wrong answer, a limit passed, or
a bystander slowed beyond twice its normal latency). Bounded: every case sends a
fixed number of requests. Not a test; nothing here runs under ctest.

    bench/server/hostile.py http://127.0.0.1:18490
"""
import concurrent.futures as futures
import http.client
import json
import socket
import statistics
import subprocess
import sys
import time
import uuid
from urllib.parse import urlparse

BASE = urlparse(sys.argv[1] if len(sys.argv) > 1 else "http://127.0.0.1:18490")
HOST, PORT = BASE.hostname, BASE.port or 80
results = []


def multipart(fields):
    boundary = uuid.uuid4().hex
    out = bytearray()
    for name, value in fields:
        data = value if isinstance(value, bytes) else str(value).encode()
        out += b"--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n" % (
            boundary.encode(), name.encode())
        out += data + b"\r\n"
    out += b"--%s--\r\n" % boundary.encode()
    return "multipart/form-data; boundary=" + boundary, bytes(out)


def request(method, target, body=b"", content_type=None, headers=None, timeout=30):
    """(status, headers, body); status 0 when the connection closed unanswered."""
    conn = http.client.HTTPConnection(HOST, PORT, timeout=timeout)
    try:
        h = dict(headers or {})
        if content_type:
            h["Content-Type"] = content_type
        conn.request(method, target, body=body, headers=h)
        r = conn.getresponse()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
    except (ConnectionError, http.client.HTTPException, socket.timeout, OSError):
        return 0, {}, b""
    finally:
        conn.close()


def action(name, fields, headers=None):
    ct, body = multipart(fields)
    return request("POST", "/index.php?r=api/" + name, body, ct, headers)


def raw(data, wait=2.0):
    s = socket.create_connection((HOST, PORT), timeout=wait)
    try:
        s.sendall(data)
    except OSError:
        pass
    chunks = []
    try:
        while True:
            c = s.recv(65536)
            if not c:
                break
            chunks.append(c)
    except (socket.timeout, OSError):
        pass
    s.close()
    return b"".join(chunks)


def alive():
    return request("GET", "/health", timeout=5)[0] == 200


PROBE = """
import http.client, statistics, sys, time
times = []
for _ in range(int(sys.argv[3])):
    c = http.client.HTTPConnection(sys.argv[1], int(sys.argv[2]), timeout=30)
    t = time.perf_counter()
    c.request("GET", "/health")
    c.getresponse().read()
    times.append(time.perf_counter() - t)
    c.close()
print(statistics.median(times))
"""


def health_latency(n=20):
    """Median /health time seen by a bystander in a process of its own, so that
    this script's own threads do not slow the measurement."""
    out = subprocess.run([sys.executable, "-c", PROBE, HOST, str(PORT), str(n)],
                         capture_output=True, text=True, check=True)
    return float(out.stdout)


def record(name, tried, handled, faulty, note=""):
    results.append((name, tried, handled, faulty, note))
    print(f"{name:<48} tried {tried:>5}  handled {handled:>5}  faulty {faulty:>3}  {note}",
          flush=True)


def flood(name, job, count, workers, ok):
    """Runs `job` count times on `workers` threads while a bystander measures /health."""
    baseline = health_latency()
    with futures.ThreadPoolExecutor(workers) as pool:
        pending = [pool.submit(job, i) for i in range(count)]
        time.sleep(0.2)
        during = health_latency()
        answers = [p.result() for p in pending]
    handled = sum(1 for a in answers if ok(a))
    slow = during > 2 * baseline + 0.005  # 5 ms of slack for a busy machine
    faulty = (count - handled) + (1 if slow else 0) + (0 if alive() else 1)
    record(name, count, handled, faulty,
           f"bystander {baseline * 1000:.1f} -> {during * 1000:.1f} ms")


def teacher(name):
    token = request("GET", "/index.php?r=api/apitoken")[2].decode()
    action("submitsignup", [("tokenID", token), ("first_name", "F"), ("last_name", "L"),
                            ("phone_number", "020"), ("email", "e@x"), ("username", name),
                            ("password", "pw-" + name)])
    status, _, body = action("login", [("tokenID", token), ("username", name),
                                       ("password", "pw-" + name)])
    assert status == 200, body
    return token, json.loads(body)["id"]


def main():
    if not alive():
        sys.exit(f"no server at {BASE.geturl()}")
    run = uuid.uuid4().hex[:6]

    # Request line and headers.
    for what, target, want in [("file name of 28,000 characters",
                                "/files/" + "a" * 28000 + ".png", {414}),
                               ("file name of 7,000 characters",
                                "/files/" + "a" * 7000 + ".png", {404}),
                               ("target of 100 KB", "/files/" + "a" * 100000, {0})]:
        status = request("GET", target)[0]
        record(what, 1, int(status in want and alive()), int(status not in want or not alive()),
               f"status {status}")
    for what, data, want in [
            ("header of 20 KB", b"GET /health HTTP/1.1\r\nHost: x\r\nX-A: " + b"x" * 20000 +
             b"\r\nConnection: close\r\n\r\n", b"431"),
            ("100 header fields", b"GET /health HTTP/1.1\r\nHost: x\r\n" +
             b"".join(b"X-%d: 1\r\n" % i for i in range(100)) + b"Connection: close\r\n\r\n",
             b"431"),
            ("smuggling: Content-Length and chunked", b"POST /index.php?r=api/login HTTP/1.1\r\n"
             b"Host: x\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
             b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n", None)]:
        answer = raw(data)
        if want is None:  # refused or one answer, never a second smuggled one
            good = answer.count(b"HTTP/1.1 ") <= 1 and alive()
        else:
            good = answer.startswith(b"HTTP/1.1 " + want) and alive()
        record(what, 1, int(good), int(not good), answer[:12].decode(errors="replace"))

    # Slowloris: many half-sent requests must not keep others out.
    socks = []
    for _ in range(200):
        try:
            s = socket.create_connection((HOST, PORT), timeout=2)
            s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n")
            socks.append(s)
        except OSError:
            break
    latency = health_latency(10)
    for s in socks:
        s.close()
    record("slowloris: 200 half-sent requests", len(socks), len(socks),
           int(latency > 0.05 or not alive()), f"bystander {latency * 1000:.1f} ms")

    # Bodies.
    fields = "&".join(f"f{i}=x" for i in range(20000)).encode()
    flood("32 anonymous bodies of 20,000 fields",
          lambda i: request("POST", "/index.php?r=api/login", fields,
                            "application/x-www-form-urlencoded")[0],
          32, 32, lambda s: s == 401)
    status = request("POST", "/index.php?r=api/login", fields + b"&one=more",
                     "application/x-www-form-urlencoded")[0]
    record("20,001 fields", 1, int(status == 413), int(status != 413), f"status {status}")
    status = action("submitsignup", [("first_name", "x" * (11 << 20))])[0]
    record("11 MB text field", 1, int(status == 400), int(status != 400), f"status {status}")

    # Limits under races and floods.
    token, teacher_id = teacher("hostile" + run)
    login_token = request("GET", "/index.php?r=api/apitoken")[2].decode()
    answers = []
    with futures.ThreadPoolExecutor(40) as pool:
        answers = list(pool.map(lambda i: action("login", [("tokenID", login_token),
                                                           ("username", "hostile" + run),
                                                           ("password", f"guess{i}")])[0],
                                range(40)))
    checks = answers.count(401)
    record("40 raced wrong passwords, one user name", 40, 40 - max(0, checks - 5),
           max(0, checks - 5), f"password checks {checks} (limit 5)")
    flood("300 logins with distinct user names",
          lambda i: action("login", [("tokenID", login_token), ("username", f"n{run}{i}"),
                                     ("password", "x")])[0],
          300, 32, lambda s: s in (401, 429, 503))
    # Every guess from another address (the server trusts this machine as its
    # proxy): the per-address limits do not apply, the bound on password work does.
    flood("400 logins from 400 forwarded addresses",
          lambda i: action("login", [("tokenID", login_token), ("username", f"d{run}{i}"),
                                     ("password", "x")],
                           {"X-Forwarded-For": f"10.9.{i // 250}.{i % 250}"})[0],
          400, 32, lambda s: s in (401, 503))
    # Four at a time: this case is about what the tokens cost to keep, not a flood
    # (any flood of the cheapest route at full concurrency queues others behind it).
    flood("2,000 anonymous tokens",
          lambda i: request("GET", "/index.php?r=api/apitoken")[0], 2000, 4,
          lambda s: s == 200)

    # The exam entry.
    room = json.loads(action("addclassroom", [("tokenID", token), ("teacher_id", teacher_id),
                                              ("class_room_name", "5A")])[2])["id"]
    subject = json.loads(action("addsubject", [
        ("tokenID", token), ("teacher_id", teacher_id), ("class_room_id", room),
        ("title", "Maths"), ("score_class_room", "20"), ("score_activity", "30"),
        ("score_exam", "50")])[2])["id"]
    student = json.loads(action("addstudent", [
        ("tokenID", token), ("student_code", "S001"), ("first_name", "A"), ("last_name", "B"),
        ("class_room_id", room)])[2])["id"]
    code = "Code" + run
    status = action("createexam", [("tokenID", token), ("teacher_id", teacher_id),
                                   ("subject_id", subject), ("start_date", "2020-01-01 08:00"),
                                   ("end_date", "2099-01-01 08:00"), ("url_answer", "abc"),
                                   ("time_answer", "60")])[0]
    record("exam code of 3 characters", 1, int(status == 422), int(status != 422),
           f"status {status}")
    exam = json.loads(action("createexam", [
        ("tokenID", token), ("teacher_id", teacher_id), ("subject_id", subject),
        ("start_date", "2020-01-01 08:00"), ("end_date", "2099-01-01 08:00"),
        ("url_answer", code), ("time_answer", "60")])[2])["id"]
    guess_token = request("GET", "/index.php?r=api/apitoken")[2].decode()
    with futures.ThreadPoolExecutor(32) as pool:
        answers = list(pool.map(lambda i: action("checkexam", [
            ("tokenID", guess_token), ("code_student", f"G{i:04}"), ("code_exam", code)])[0],
            range(100)))
    tries = answers.count(404)
    record("100 raced check-in guesses, one token", 100, 100 - max(0, tries - 10),
           max(0, tries - 10), f"tries {tries} (limit 10)")
    seat = request("GET", "/index.php?r=api/apitoken")[2].decode()
    action("checkexam", [("tokenID", seat), ("code_student", "S001"), ("code_exam", code)])
    action("deletestudent", [("tokenID", token), ("id", student)])
    status = action("studentexam", [("tokenID", seat), ("exam_id", exam)])[0]
    record("deleted student on an earlier token", 1, int(status == 401), int(status != 401),
           f"status {status}")

    # Headers and logout.
    status, headers, _ = request("GET", "/index.php?r=api/apitoken")
    good = headers.get("cache-control") == "no-store" and headers.get(
        "x-content-type-options") == "nosniff"
    record("no-store and nosniff on a token", 1, int(good), int(not good))
    action("logout", [("tokenID", token)])
    status = action("listclassroom", [("tokenID", token), ("teacher_id", teacher_id)])[0]
    record("logout revokes the token", 1, int(status == 401), int(status != 401),
           f"status {status}")

    tried = sum(r[1] for r in results)
    handled = sum(r[2] for r in results)
    faulty = sum(r[3] for r in results)
    print(f"{'total':<48} tried {tried:>5}  handled {handled:>5}  faulty {faulty:>3}")
    sys.exit(1 if faulty else 0)


if __name__ == "__main__":
    main()
