#!/usr/bin/env python3
"""A bystander student's answerquestion latency, quiet and while a flood of
costly uploads runs, against a running sorvane-server started with
--trusted-proxy 127.0.0.1 (so that each uploader can come from an address of
its own). Prints p50 and p99 of both and their ratio. Not a test.

    bench/server/upload_flood.py http://127.0.0.1:18491 [uploaders] [seconds]

Each uploader is a teacher of its own, from an address of its own, sending
again and again an xlsx whose one number format of 200,000 "0" characters
applies to 30,000 cells: every read of it costs the reader its full
processor allowance. Per-teacher and per-address limits therefore do not
help here; what is measured is whether the students' workers stay free.
"""
import concurrent.futures as futures
import http.client
import io
import json
import statistics
import sys
import threading
import time
import uuid
import zipfile
from urllib.parse import urlparse

BASE = urlparse(sys.argv[1] if len(sys.argv) > 1 else "http://127.0.0.1:18491")
HOST, PORT = BASE.hostname, BASE.port or 80
UPLOADERS = int(sys.argv[2]) if len(sys.argv) > 2 else 8
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 20


def multipart(fields):
    boundary = uuid.uuid4().hex
    out = bytearray()
    for name, value in fields:
        if isinstance(value, tuple):
            filename, data = value
            out += (b"--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                    b"Content-Type: application/octet-stream\r\n\r\n") % (
                boundary.encode(), name.encode(), filename.encode())
        else:
            data = str(value).encode()
            out += b"--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n" % (
                boundary.encode(), name.encode())
        out += data + b"\r\n"
    out += b"--%s--\r\n" % boundary.encode()
    return "multipart/form-data; boundary=" + boundary, bytes(out)


def action(name, fields, conn=None, address=None, timeout=120):
    ct, body = multipart(fields)
    own = conn is None
    c = conn or http.client.HTTPConnection(HOST, PORT, timeout=timeout)
    headers = {"Content-Type": ct}
    if address:
        headers["X-Forwarded-For"] = address
    try:
        c.request("POST", "/index.php?r=api/" + name, body=body, headers=headers)
        r = c.getresponse()
        return r.status, r.read()
    finally:
        if own:
            c.close()


def token():
    c = http.client.HTTPConnection(HOST, PORT, timeout=30)
    c.request("GET", "/index.php?r=api/apitoken")
    t = c.getresponse().read().decode()
    c.close()
    return t


def teacher(name, address=None):
    t = token()
    action("submitsignup", [("tokenID", t), ("first_name", "F"), ("last_name", "L"),
                            ("phone_number", "020"), ("email", "e@x"), ("username", name),
                            ("password", "pw-" + name)], address=address)
    status, body = action("login", [("tokenID", t), ("username", name),
                                    ("password", "pw-" + name)], address=address)
    assert status == 200, body
    return t, json.loads(body)["id"]


def costly_xlsx():
    cells = 30000
    fmt = "0" * 200000
    rows = []
    for r in range(1, cells // 3 + 1):
        rows.append('<row r="%d">' % r + "".join(
            '<c r="%s%d" s="1"><v>%d</v></c>' % (col, r, r) for col in "ABC") + "</row>")
    files = {
        "[Content_Types].xml":
            '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
            'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats'
            '-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.spreadsheetml.sheet.main+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
            '2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
            'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>',
        "xl/workbook.xml":
            '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
            '2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
            '2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
            'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/styles" Target="styles.xml"/></Relationships>',
        "xl/styles.xml":
            '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/'
            'spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="'
            + fmt + '"/></numFmts><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" '
            'applyNumberFormat="1"/></cellXfs></styleSheet>',
        "xl/worksheets/sheet1.xml":
            '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/'
            'spreadsheetml/2006/main"><sheetData>' + "".join(rows) + "</sheetData></worksheet>",
    }
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            z.writestr(name, text)
    return out.getvalue()


def local(t):
    return time.strftime("%Y-%m-%d %H:%M", time.localtime(t))


def seat():
    """A student checked in to an exam open now; the answer fields to send."""
    run = uuid.uuid4().hex[:6]
    tok, tid = teacher("bystander" + run)
    base = [("tokenID", tok), ("teacher_id", tid)]
    _, body = action("addclassroom", base + [("class_room_name", "5A")])
    room = json.loads(body)["id"]
    _, body = action("addsubject", base + [("class_room_id", room), ("title", "Maths"),
                                           ("score_class_room", 10), ("score_activity", 30),
                                           ("score_exam", 60)])
    subject = json.loads(body)["id"]
    action("addstudent", base + [("class_room_id", room), ("student_code", "S001"),
                                 ("first_name", "Ana"), ("last_name", "Kham")])
    now = time.time()
    code = "Flood" + run
    status, body = action("createexam", base + [
        ("subject_id", subject), ("start_date", local(now - 600)),
        ("end_date", local(now + 7200)), ("url_answer", code), ("time_answer", 120)])
    assert status == 200, body
    exam = json.loads(body)["id"]
    status, body = action("creatquestion", base + [
        ("exam_id", exam), ("question", "2 + 2"), ("answer1", "3"), ("answer2", "4"),
        ("answer3", "5"), ("answer4", "22"), ("answer_correct", 2)])
    assert status == 200, body
    question = json.loads(body)["id"]
    _, body = action("listquestion", base + [("exam_id", exam)])
    answers = [a["id"] for q in json.loads(body) if str(q["id"]) == str(question)
               for a in q["answers"]]
    student_token = token()
    status, body = action("checkexam", [("tokenID", student_token), ("code_student", "S001"),
                                        ("code_exam", code)])
    assert status == 200, body
    student = json.loads(body)
    student_id = student["student"]["id"] if "student" in student else student["student_id"]
    return [("tokenID", student_token), ("question_id", question), ("student_id", student_id),
            ("count_question", 1), ("exam_id", exam)], answers


def answer_latencies(fields, answers, seconds):
    """answerquestion again and again on one kept-alive connection, as a student's
    browser would; the time of each, in seconds."""
    times = []
    conn = http.client.HTTPConnection(HOST, PORT, timeout=120)
    end = time.perf_counter() + seconds
    i = 0
    while time.perf_counter() < end:
        t = time.perf_counter()
        status, body = action("answerquestion", fields + [("answer_id", answers[i % 2])], conn)
        times.append(time.perf_counter() - t)
        assert status == 200, body
        i += 1
        time.sleep(0.02)  # a student does not click without pause
    conn.close()
    return times


def summary(times):
    """p50 and p99 in ms; with too few answers to tell a p99, the slowest."""
    if len(times) < 100:
        return statistics.median(times) * 1000, max(times) * 1000
    q = statistics.quantiles(times, n=100)
    return statistics.median(times) * 1000, q[98] * 1000


def main():
    fields, answers = seat()
    quiet = answer_latencies(fields, answers, SECONDS)
    xlsx = costly_xlsx()
    uploaders = []
    for i in range(UPLOADERS):
        address = "10.9.%d.%d" % (i // 250, i % 250 + 1)
        tok, tid = teacher("flood%s%d" % (uuid.uuid4().hex[:6], i), address)
        base = [("tokenID", tok), ("teacher_id", tid)]
        _, body = action("addclassroom", base + [("class_room_name", "X")], address=address)
        uploaders.append((base + [("class_room_id", json.loads(body)["id"])], address))
    stop = threading.Event()
    statuses = {}
    lock = threading.Lock()

    def flood(fields_address):
        f, address = fields_address
        while not stop.is_set():
            status, _ = action("importcsv", f + [("upfile", ("class.xlsx", xlsx))],
                               address=address)
            with lock:
                statuses[status] = statuses.get(status, 0) + 1

    with futures.ThreadPoolExecutor(UPLOADERS) as pool:
        for u in uploaders:
            pool.submit(flood, u)
        time.sleep(1)  # the uploads are being read
        loud = answer_latencies(fields, answers, SECONDS)
        stop.set()
    q50, q99 = summary(quiet)
    l50, l99 = summary(loud)
    print(f"xlsx {len(xlsx)} bytes, {UPLOADERS} uploaders, {SECONDS:.0f} s each phase")
    print(f"quiet:  {len(quiet)} answers, p50 {q50:.1f} ms, p99 {q99:.1f} ms,"
          f" slowest {max(quiet) * 1000:.1f} ms")
    print(f"flood:  {len(loud)} answers, p50 {l50:.1f} ms, p99 {l99:.1f} ms,"
          f" slowest {max(loud) * 1000:.1f} ms")
    print(f"p99 under the flood / quiet: {l99 / q99:.2f}")
    print(f"upload answers: {dict(sorted(statuses.items()))}")


if __name__ == "__main__":
    main()
