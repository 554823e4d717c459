#!/usr/bin/python3
"""The student's exam page in a real browser (Debian's chromium through chromium-driver),
at a phone's 360x740, against sorvane-server on loopback.

    exam_page_test.py SERVER_BINARY [unittest arguments]

Screenshots go to $SORVANE_WEB_SHOTS (default: a folder in the temporary directory).
"""

import datetime
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import uuid

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = None
WIDTH, HEIGHT = 360, 740
# Generous: a condition that holds arrives at once; these only end a broken run.
WAIT_S = 60

LAO = {
    "incorrect": "ລະຫັດນັກຮຽນ ຫຼື ລະຫັດສອບເສັງບໍ່ຖືກຕ້ອງ",
    "unreachable": "ບໍ່ສາມາດເຊື່ອມຕໍ່ກັບເຊີບເວີໄດ້",
    "not_yet": "ຍັງບໍ່ທັນຮອດເວລາສອບເສັງ",
    "not_saved": "ຍັງບໍ່ໄດ້ບັນທຶກ",
    "finished": "ໝົດເວລາສອບເສັງແລ້ວ",
    "time": "ເຫຼືອເວລາ",
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def local_text(moment):
    return moment.strftime("%Y-%m-%d %H:%M:%S")


class Server:
    """sorvane-server on one port and one SQLite file, stopped and started at will."""

    def __init__(self, folder):
        self.port = free_port()
        self.database = os.path.join(folder, "sorvane.db")
        self.log = open(os.path.join(folder, "server.log"), "ab")
        self.process = None
        self.start()

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.port

    def start(self):
        self.process = subprocess.Popen(
            [SERVER, "--listen", "127.0.0.1:%d" % self.port, "--database",
             "sqlite:" + self.database, "--db-connections", "4"],
            stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("sorvane-server ended at start")
            try:
                with urllib.request.urlopen(self.base + "/ready", timeout=2) as r:
                    if r.status == 200:
                        return
            except (urllib.error.URLError, ConnectionError, OSError):
                # Not listening yet: the next try follows the refusal.
                pass
        raise RuntimeError("sorvane-server did not get ready")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=WAIT_S)
        self.process = None

    def close(self):
        self.stop()
        self.log.close()

    def call(self, action, fields=None):
        data = urllib.parse.urlencode(fields).encode() if fields is not None else None
        request = urllib.request.Request(self.base + "/index.php?r=api/" + action, data=data)
        try:
            with urllib.request.urlopen(request, timeout=10) as r:
                body = r.read().decode()
                status = r.status
                kind = r.headers.get("Content-Type", "")
        except urllib.error.HTTPError as e:
            body, status, kind = e.read().decode(), e.code, e.headers.get("Content-Type", "")
        return status, (json.loads(body) if kind.startswith("application/json") else body)


def png(width, height):
    """A small valid PNG: a red rectangle."""
    import struct
    import zlib

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Class:
    """A teacher, class room 5A, subject Maths and two students, made through the API."""

    def __init__(self, server):
        self.server = server
        status, self.token = server.call("apitoken")
        assert status == 200, self.token
        name = "t" + uuid.uuid4().hex[:8]
        status, body = server.call("submitsignup", {
            "tokenID": self.token, "first_name": "Noy", "last_name": "Teacher",
            "phone_number": "020 5555 0000", "email": name + "@school.example",
            "username": name, "password": "pw-" + name})
        assert status == 200, body
        status, body = server.call("login", {"tokenID": self.token, "username": name,
                                             "password": "pw-" + name})
        assert status == 200, body
        self.teacher = str(body["id"])
        self.room = room = self.teacher_call("addclassroom", {"class_room_name": "5A"})["id"]
        self.subject = self.teacher_call("addsubject", {
            "class_room_id": room, "title": "ຄະນິດສາດ", "score_class_room": "10",
            "score_activity": "20", "score_exam": "70"})["id"]
        self.students = {}
        for code, first in (("S001", "ສົມພອນ"), ("S002", "Ana")):
            status, body = server.call("addstudent", {
                "tokenID": self.token, "student_code": code, "first_name": first,
                "last_name": "Keo", "class_room_id": room})
            assert status == 200, body
            self.students[code] = body["id"]

    def teacher_call(self, action, fields):
        status, body = self.server.call(
            action, {"tokenID": self.token, "teacher_id": self.teacher, **fields})
        assert status == 200, (action, status, body)
        return body

    def upload(self, exam, picture):
        """Stores `picture` for `exam` as the question editor does: the stored name."""
        boundary = uuid.uuid4().hex
        parts = []
        for name, value in (("tokenID", self.token), ("teacher_id", self.teacher),
                            ("class_room_id", exam)):
            parts.append(('--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n'
                          % (boundary, name, value)).encode())
        parts.append(('--%s\r\nContent-Disposition: form-data; name="uploadimg"; '
                      'filename="q.png"\r\nContent-Type: image/png\r\n\r\n' % boundary).encode()
                     + picture + b"\r\n")
        parts.append(("--%s--\r\n" % boundary).encode())
        request = urllib.request.Request(
            self.server.base + "/index.php?r=api/uploadimage", data=b"".join(parts),
            headers={"Content-Type": "multipart/form-data; boundary=" + boundary})
        with urllib.request.urlopen(request, timeout=10) as r:
            return r.read().decode().strip()

    def exam(self, start, end, questions=3, picture=None):
        """An exam room from `start` to `end` (local datetimes): its code. With `picture`,
        the first question is that picture."""
        code = "Ex" + uuid.uuid4().hex[:8]
        exam = self.teacher_call("createexam", {
            "subject_id": self.subject, "start_date": local_text(start),
            "end_date": local_text(end), "url_answer": code, "time_answer": "60"})["id"]
        ids = []
        for n in range(questions):
            text = "Question %d" % (n + 1)
            if picture and n == 0:
                text = self.upload(exam, picture)
            q = self.teacher_call("creatquestion", {
                "exam_id": exam, "question": text,
                "answer1": "Q%d first" % (n + 1), "answer2": "Q%d second" % (n + 1),
                "answer3": "Q%d third" % (n + 1), "answer4": "Q%d fourth" % (n + 1),
                "answer_correct": "1"})
            ids.append(q["id"])
        return code


def now():
    return datetime.datetime.now().replace(microsecond=0)


class ExamPage(unittest.TestCase):
    shots = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="sorvane-web-")
        cls.shots = os.environ.get("SORVANE_WEB_SHOTS") or os.path.join(cls.folder, "shots")
        os.makedirs(cls.shots, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.server = Server(tempfile.mkdtemp(dir=self.folder))
        self.addCleanup(self.server.close)
        self.school = Class(self.server)
        self.driver = self.browser()
        self.addCleanup(self.driver.quit)

    def browser(self, clock_shift_s=0):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        options.add_argument("--headless=new")
        options.add_argument("--window-size=%d,%d" % (WIDTH, HEIGHT))
        options.add_argument("--disable-gpu")
        options.add_argument("--disable-dev-shm-usage")
        options.add_argument("--lang=lo")
        options.add_argument("--user-data-dir=" + tempfile.mkdtemp(dir=self.folder))
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to run as root without it
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 2, "mobile": True})
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True})
        # Requests to any other host fail loudly: the page must need none.
        driver.execute_cdp_cmd("Network.enable", {})
        if clock_shift_s:
            # The phone's clock is wrong: every way the page can read "now" is moved.
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
                (() => {
                  const shift = %d * 1000;
                  const RealDate = Date;
                  const realNow = RealDate.now.bind(RealDate);
                  class ShiftedDate extends RealDate {
                    constructor(...args) {
                      if (args.length === 0) super(realNow() + shift); else super(...args);
                    }
                    static now() { return realNow() + shift; }
                  }
                  window.Date = ShiftedDate;
                })();""" % clock_shift_s})
        return driver

    # --- helpers -------------------------------------------------------------

    def wait(self, condition, message, driver=None):
        return WebDriverWait(driver or self.driver, WAIT_S, poll_frequency=0.1).until(
            lambda d: condition(), message)

    def el(self, element_id, driver=None):
        return (driver or self.driver).find_element(By.ID, element_id)

    def shown(self, element_id, driver=None):
        found = (driver or self.driver).find_elements(By.ID, element_id)
        return bool(found) and found[0].is_displayed()

    def open_page(self, code=None, driver=None):
        driver = driver or self.driver
        url = self.server.base + "/exam" + ("?code=" + urllib.parse.quote(code) if code else "")
        driver.get(url)
        self.wait(lambda: self.el("clock", driver).text != "", "the clock shows", driver)

    def enter(self, student, code, driver=None):
        """Types the codes and confirms: the answering page is open."""
        driver = driver or self.driver
        self.open_page(code, driver)
        self.assertEqual(self.el("examCode", driver).get_attribute("value"), code)
        self.el("studentCode", driver).send_keys(student)
        self.el("examRoom", driver).click()
        self.wait(lambda: self.shown("correct", driver), "the confirmation", driver)
        self.el("correct", driver).click()
        self.wait(lambda: self.shown("questionBox", driver), "the questions", driver)

    def pick(self, question, choice, driver=None):
        (driver or self.driver).find_element(By.ID, "choiceRow_%d_%d" % (question, choice)).click()

    def mark(self, question):
        return self.el("unsaved_%d" % question)

    def stored(self):
        """What the server holds for the page's student: choice texts by question text."""
        session = json.loads(self.driver.execute_script(
            "return localStorage.getItem('sorvane.exam.session')"))
        status, body = self.server.call("studentexam", {
            "tokenID": session["token"], "exam_id": session["exam"]["id"],
            "subject_id": session["exam"]["subject"]["id"]})
        self.assertEqual(status, 200, body)
        names = {a["id"]: a["answer"] for q in body for a in q["answers"]}
        questions = {q["id"]: q["question"] for q in body}
        status, chosen = self.server.call("liststudentanswer", {
            "tokenID": session["token"], "student_id": session["student"]["id"]})
        self.assertEqual(status, 200, chosen)
        return {questions[q]: names[a] for q, a in chosen.items()}

    def wait_stored(self, expected):
        self.wait(lambda: self.stored() == expected, "the server holds %r" % expected)

    def all_saved(self, count):
        return all(self.mark(i).get_attribute("data-state") == "saved" and self.mark(i).text == ""
                   for i in range(count))

    def answer_keys(self):
        """The Idempotency-Key of each answer request the page sent since the last call."""
        keys = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") != "Network.requestWillBeSent":
                continue
            request = message["params"]["request"]
            if "api/answerquestion" in request["url"]:
                keys.append({k.lower(): v for k, v in request["headers"].items()}
                            .get("idempotency-key"))
        return keys

    def screenshot(self, name):
        self.driver.save_screenshot(os.path.join(self.shots, name + ".png"))

    def running_exam(self, minutes=60, questions=3):
        return self.school.exam(now() - datetime.timedelta(minutes=5),
                                now() + datetime.timedelta(minutes=minutes), questions)

    # --- scenarios -----------------------------------------------------------

    def test_answers_and_a_change_leave_exactly_the_last_choices(self):
        code = self.running_exam()
        self.screenshot("entry-lo-empty")
        self.enter("S001", code)
        self.assertEqual(self.el("title").text, "ເລີ່ມສອບເສັງ")
        self.pick(0, 0)
        self.pick(1, 1)
        self.pick(2, 2)
        self.pick(1, 3)  # changed while the first choice may still be on its way
        self.wait(lambda: self.shown("answerDone"), "Answer done")
        self.wait(lambda: self.all_saved(3), "every choice acknowledged")
        self.wait_stored({"Question 1": "Q1 first", "Question 2": "Q2 fourth",
                          "Question 3": "Q3 third"})
        self.assertTrue(self.el("choice_1_3").is_selected())
        self.assertFalse(self.el("choice_1_1").is_selected())
        self.screenshot("answering-lo")
        self.el("language").click()
        self.wait(lambda: self.el("title").text == "Start Exam", "English")
        self.assertIn("Time", self.el("badge").text)
        self.screenshot("answering-en")
        self.el("answerDone").click()
        self.wait(lambda: self.shown("examDone"), "the completion dialog")
        self.assertFalse(self.shown("unsavedWarning"))
        self.screenshot("completion-en")
        self.el("examDone").click()
        self.wait(lambda: self.shown("studentCode"), "back at the entry")
        self.assertIsNone(self.driver.execute_script(
            "return localStorage.getItem('sorvane.exam.session')"))
        # The page asked no other host and broke no rule of its policy.
        origins = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => new URL(e.name).origin)")
        self.assertTrue(origins)
        self.assertEqual(set(origins), {self.server.base})
        violations = [e["message"] for e in self.driver.get_log("browser")
                      if "Content Security Policy" in e["message"]]
        self.assertEqual(violations, [])

    def test_choices_during_an_outage_are_marked_then_stored_without_action(self):
        code = self.running_exam()
        self.enter("S001", code)
        self.pick(0, 0)
        self.wait(lambda: self.all_saved(1), "the first choice acknowledged")
        self.server.stop()
        self.pick(1, 2)
        self.pick(2, 1)
        self.wait(lambda: LAO["not_saved"] in self.mark(1).text and
                  LAO["not_saved"] in self.mark(2).text, "both marked")
        # Down long enough for the resends to back off: three failed tries in a row are
        # 1 + 2 + 4 seconds of waiting, and the next wait is longer still.
        self.wait(lambda: int(self.mark(1).get_attribute("data-failures")) >= 3,
                  "resent with growing waits")
        self.screenshot("outage-lo")
        self.assertEqual(self.mark(0).text, "")
        self.server.start()
        self.wait(lambda: self.all_saved(3), "the marks gone")
        self.wait_stored({"Question 1": "Q1 first", "Question 2": "Q2 third",
                          "Question 3": "Q3 second"})

    def test_a_reload_with_an_unacknowledged_choice_sends_it_and_shows_it(self):
        code = self.running_exam()
        self.enter("S001", code)
        self.pick(0, 1)
        self.wait(lambda: self.all_saved(1), "the first choice acknowledged")
        first = self.answer_keys()
        # The phone loses the server but keeps the page: its requests fail, the page stays.
        self.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*index.php*"]})
        self.pick(1, 3)
        self.wait(lambda: self.mark(1).get_attribute("data-state") == "waiting",
                  "the choice not acknowledged")
        self.driver.refresh()
        # The page comes back to the exam from what the browser kept, and says why it waits.
        self.wait(lambda: self.shown("loadError"), "the failure told")
        self.assertEqual(self.el("loadError").text, LAO["unreachable"])
        self.screenshot("reload-unreachable-lo")
        self.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
        self.wait(lambda: self.shown("questionBox"), "the questions again")
        self.wait(lambda: self.all_saved(3), "the kept choice acknowledged")
        self.wait_stored({"Question 1": "Q1 second", "Question 2": "Q2 fourth"})
        self.wait(lambda: self.el("choice_0_1").is_selected(), "the stored choice shown")
        self.assertTrue(self.el("choice_1_3").is_selected())  # kept in the browser
        self.assertFalse(self.el("choice_2_0").is_selected())
        session = json.loads(self.driver.execute_script(
            "return localStorage.getItem('sorvane.exam.session')"))
        self.assertEqual(session["pending"], {})
        # Every attempt of the one kept choice, before and after the reload, went under the
        # key it was first sent with, and not under the first choice's.
        resent = self.answer_keys()
        self.assertGreaterEqual(len(resent), 2)
        self.assertEqual(len(set(resent)), 1, resent)
        self.assertIsNotNone(resent[0])
        self.assertNotIn(resent[0], first)

    def test_a_question_that_is_a_picture_shows_the_stored_picture(self):
        code = self.school.exam(now() - datetime.timedelta(minutes=5),
                                now() + datetime.timedelta(minutes=60), 2, png(600, 120))
        self.enter("S001", code)
        image = self.driver.find_element(By.CSS_SELECTOR, "#questionText_0 img")
        self.driver.execute_script("arguments[0].scrollIntoView()", image)
        self.wait(lambda: self.driver.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth", image) == 600,
            "the picture loaded")
        self.assertTrue(image.get_attribute("src").startswith(self.server.base + "/files/"))
        self.assertEqual(image.get_attribute("alt"), "ຮູບ")
        self.assertEqual(self.el("questionText_1").text, "Question 2")
        # Wider than the phone: it scrolls sideways inside its own box, the page does not.
        self.assertTrue(self.driver.execute_script(
            "return document.documentElement.scrollWidth <= window.innerWidth"))
        self.screenshot("picture-lo")

    def test_an_exam_that_can_no_longer_be_loaded_says_so_and_leads_back(self):
        code = self.running_exam()
        self.enter("S002", code)
        # The teacher removes the student meanwhile: the server refuses the token for good.
        status, body = self.server.call("deletestudent", {
            "tokenID": self.school.token, "id": self.school.students["S002"],
            "class_room_id": self.school.room})
        self.assertEqual(status, 200, body)
        self.driver.refresh()
        self.wait(lambda: self.shown("leaveExam"), "the way back")
        self.assertEqual(self.el("loadError").text, "ເຊີບເວີປະຕິເສດຄຳຮ້ອງ")
        self.assertFalse(self.shown("questionBox"))
        self.el("leaveExam").click()
        self.wait(lambda: self.shown("studentCode"), "back at the entry")

    def test_a_phone_clock_ten_minutes_ahead_follows_the_server(self):
        self.driver.quit()
        self.driver = self.browser(clock_shift_s=600)
        self.addCleanup(self.driver.quit)
        # Starts in 5 minutes by the server: a phone 10 minutes ahead would let the student in.
        later = self.school.exam(now() + datetime.timedelta(minutes=5),
                                 now() + datetime.timedelta(minutes=65))
        self.open_page(later)
        self.assertGreater(self.driver.execute_script("return Date.now()") / 1000 - time.time(),
                           590)
        self.assertGreater(self.driver.execute_script("return new Date().getTime()") / 1000 -
                           time.time(), 590)
        shown_clock = datetime.datetime.strptime(self.el("clock").text, "%m/%d/%Y %I:%M:%S")
        real = datetime.datetime.now()
        # A 12-hour clock: minutes apart on its dial, across 11:59 -> 12:00 as well.
        apart = abs(((shown_clock.hour % 12) * 60 + shown_clock.minute) -
                    ((real.hour % 12) * 60 + real.minute))
        self.assertLess(min(apart, 720 - apart), 2)
        self.el("studentCode").send_keys("S001")
        self.el("examRoom").click()
        self.wait(lambda: self.shown("notYetLine"), "not yet")
        self.assertEqual(self.el("notYetLine").text, LAO["not_yet"])
        self.assertFalse(self.shown("correct"))
        self.el("closeConfirm").click()
        # Ends in 30 minutes and a half by the server: 30 minutes left, not 20.
        code = self.school.exam(now() - datetime.timedelta(minutes=5),
                                now() + datetime.timedelta(minutes=30, seconds=50))
        self.driver.execute_script("localStorage.clear()")
        self.enter("S002", code)
        self.wait(lambda: self.el("badge").text != "", "the countdown")
        badge = self.el("badge").text
        self.assertTrue(badge.startswith(LAO["time"] + " "), badge)
        self.assertIn(int(badge.split()[1]), (29, 30))
        self.pick(0, 0)
        self.wait(lambda: self.all_saved(1), "a choice taken")
        self.screenshot("clock-ahead-lo")

    def test_a_choice_after_the_end_is_refused_and_said(self):
        code = self.school.exam(now() - datetime.timedelta(minutes=5),
                                now() + datetime.timedelta(seconds=85))
        self.enter("S001", code)
        # Less than a minute left by the server's clock: the time is over, while the
        # questions stay on screen until the next choice.
        self.wait(lambda: self.shown("doneExam"), "the time-finished panel")
        self.assertIn(LAO["finished"], self.el("doneExam").text)
        self.assertTrue(self.shown("questionBox"))
        self.pick(0, 2)
        self.wait(lambda: not self.shown("questionBox"), "the questions gone")
        self.assertEqual(self.stored(), {})
        self.screenshot("time-over-lo")
        self.el("backHome").click()
        self.wait(lambda: self.shown("studentCode"), "back at the entry")

    def test_wrong_codes_and_a_server_out_of_reach_each_say_what_happened(self):
        code = self.running_exam()
        self.open_page(code)
        self.el("studentCode").send_keys("S999")
        self.el("examRoom").click()
        self.wait(lambda: self.shown("codeError"), "the refusal")
        self.assertEqual(self.el("codeError").text, LAO["incorrect"])
        self.screenshot("wrong-codes-lo")
        self.el("examRoom").click()  # empty fields are told before anything is sent
        self.el("studentCode").clear()
        self.el("examCode").clear()
        self.el("examRoom").click()
        self.wait(lambda: self.shown("studentCodeError"), "the empty field")
        self.assertTrue(self.shown("examCodeError"))
        self.server.stop()
        self.el("studentCode").send_keys("S001")
        self.el("examCode").send_keys(code)
        self.el("examRoom").click()
        self.wait(lambda: self.el("codeError").text == LAO["unreachable"], "out of reach")
        self.el("language").click()
        self.wait(lambda: self.el("codeError").text == "Cannot reach the server", "in English")
        self.screenshot("unreachable-en")

    def test_the_page_is_accessible_light_and_usable_on_a_phone(self):
        code = self.running_exam(questions=4)
        with open(os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")) as f:
            axe = f.read()

        def check(where):
            self.driver.execute_script(axe)
            result = self.driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "axe.run(document).then(r => done(r.violations.map("
                "  v => ({id: v.id, impact: v.impact, nodes: v.nodes.map(n => n.html)}))));")
            bad = [v for v in result if v["impact"] in ("serious", "critical")]
            self.assertEqual(bad, [], where)

        def small_targets():
            return self.driver.execute_script(
                "return [...document.querySelectorAll('button, .choice, input:not([type=radio])')]"
                ".filter(e => e.offsetParent !== null)"
                ".map(e => e.getBoundingClientRect())"
                ".filter(r => r.width < 44 || r.height < 44).length")

        def fits():
            return self.driver.execute_script(
                "return document.documentElement.scrollWidth <= window.innerWidth")

        self.open_page(code)
        check("entry")
        self.assertEqual(small_targets(), 0)
        self.assertTrue(fits())
        self.el("studentCode").send_keys("S001")
        self.el("examRoom").click()
        self.wait(lambda: self.shown("correct"), "the confirmation")
        check("confirmation")
        self.screenshot("confirmation-lo")
        self.el("correct").click()
        self.wait(lambda: self.shown("questionBox"), "the questions")
        check("questions")
        self.assertEqual(small_targets(), 0)
        self.assertTrue(fits())
        self.el("language").click()
        check("questions in English")
        self.assertTrue(fits())
        # Weight without the font, as served.
        total = 0
        for path in ("/exam", "/exam/exam.css", "/exam/exam.js", "/exam/texts.js"):
            with urllib.request.urlopen(self.server.base + path) as r:
                total += len(r.read())
        self.assertLess(total, 100 * 1024)
        font = self.driver.execute_script(
            "return document.fonts.check('16px \"Phetsarath OT\"', 'ກ') && "
            "[...document.fonts].some(f => f.family.includes('Phetsarath') && "
            "f.status === 'loaded')")
        self.assertTrue(font)


def main():
    global SERVER
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SERVER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
