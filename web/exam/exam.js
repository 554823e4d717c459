// The student's exam in a phone's browser: the same requests, rules and texts as the
// desktop client's student screens, with the token and the choices the server has not
// acknowledged kept in the browser's storage, so that a reload or a sleeping phone
// loses nothing.
'use strict';

(function () {
  const SESSION_KEY = 'sorvane.exam.session';
  const LANGUAGE_KEY = 'sorvane.exam.lang';
  // The waits before the 1st, 2nd, ... resend in a row, as the desktop client has them.
  const RESEND_MS = [1000, 2000, 4000, 8000, 10000];
  // A first attempt shows no mark while it is this young.
  const GRACE_MS = 3000;
  // A request that has not been answered by then counts as lost.
  const REQUEST_TIMEOUT_MS = 20000;
  const LETTERS = ['A', 'B', 'C', 'D'];
  const IMAGE_ENDINGS = ['png', 'jpg', 'PNG', 'JPG'];

  const $ = (id) => document.getElementById(id);

  // --- language ---------------------------------------------------------------

  let language = readLanguage();

  function readLanguage() {
    try {
      return localStorage.getItem(LANGUAGE_KEY) === 'en' ? 'en' : 'lo';
    } catch (e) {
      return 'lo';
    }
  }

  function tx(key) {
    if (language === 'lo' && Object.prototype.hasOwnProperty.call(LAO_TEXTS, key)) {
      return LAO_TEXTS[key];
    }
    return key;
  }

  function setLanguage(lang) {
    language = lang;
    try {
      localStorage.setItem(LANGUAGE_KEY, lang);
    } catch (e) {
      // A browser that keeps nothing still shows the page in the chosen language.
    }
    retranslate();
  }

  function retranslate() {
    document.documentElement.lang = language;
    for (const el of document.querySelectorAll('[data-tx]')) {
      el.textContent = tx(el.dataset.tx);
    }
    $('language').textContent = language === 'lo' ? tx('English') : LAO_TEXTS.Lao;
    $('language').lang = language === 'lo' ? 'en' : 'lo';
    $('title').textContent = tx(answering ? 'Start Exam' : 'Exam Class Room');
    document.title = $('title').textContent;
    if (entryError) $('codeError').textContent = entryError();
    if (loadError) $('loadError').textContent = loadError();
    if (shownConfirmation) fillConfirmation(shownConfirmation);
    if (answering) {
      retranslateQuestions();
      drawBadge();
      drawMarks();
    }
  }

  // --- the server's clock -------------------------------------------------------

  // Server time minus local time, from the latest answer's Date header: the exam's times
  // are judged by the server, whatever the phone's clock says.
  let offsetMs = 0;
  // The entry's clock waits for the first answer, so that it never shows the phone's own
  // time first; with no answer at all the phone's time is all there is.
  let clockKnown = false;

  function learnClock(response) {
    const date = response.headers.get('Date');
    if (!date) return;
    const t = Date.parse(date);
    // The header holds whole seconds, cut down: half a second later on average.
    if (!Number.isNaN(t)) {
      offsetMs = t + 500 - Date.now();
      clockKnown = true;
    }
  }

  function serverNow() {
    return Date.now() + offsetMs;
  }

  // "2025-03-05 08:30:00" (a "T" may stand for the blank) as the school's local time.
  function parseLocal(text) {
    if (typeof text !== 'string') return null;
    const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?/.exec(text.trim());
    if (!m) return null;
    const d = new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0));
    return Number.isNaN(d.getTime()) ? null : d.getTime();
  }

  // Whole minutes from `from` to `to`, truncated toward zero.
  function wholeMinutes(from, to) {
    return Math.trunc((to - from) / 60000);
  }

  const two = (n) => String(n).padStart(2, '0');
  const hour12 = (d) => two(d.getHours() % 12 === 0 ? 12 : d.getHours() % 12);

  function formatTime12(ms) {
    const d = new Date(ms);
    return hour12(d) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }

  function formatDateTime12(ms) {
    const d = new Date(ms);
    return two(d.getMonth() + 1) + '/' + two(d.getDate()) + '/' + d.getFullYear() + ' ' +
      formatTime12(ms);
  }

  // --- requests -----------------------------------------------------------------

  // Adds `value` to `form` under `name`, nesting lists and objects as name[i][key].
  function addField(form, name, value) {
    if (value === null || value === undefined) return;
    if (Array.isArray(value)) {
      value.forEach((v, i) => addField(form, name + '[' + i + ']', v));
    } else if (typeof value === 'object') {
      for (const k of Object.keys(value)) addField(form, name + '[' + k + ']', value[k]);
    } else {
      form.append(name, String(value));
    }
  }

  // One action; never throws. `network` is set when no answer came at all.
  async function call(action, fields, idempotencyKey) {
    const init = {method: fields ? 'POST' : 'GET', cache: 'no-store', credentials: 'omit',
      headers: {}};
    if (fields) {
      const form = new FormData();
      for (const [name, value] of fields) addField(form, name, value);
      init.body = form;
    }
    if (idempotencyKey) init.headers['Idempotency-Key'] = idempotencyKey;
    const abort = new AbortController();
    init.signal = abort.signal;
    const timer = setTimeout(() => abort.abort(), REQUEST_TIMEOUT_MS);
    try {
      const response = await fetch('index.php?r=api/' + action, init);
      learnClock(response);
      const type = response.headers.get('Content-Type') || '';
      const raw = await response.text();
      let body = raw;
      if (type.startsWith('application/json')) {
        try {
          body = raw.trim() === '' ? null : JSON.parse(raw);
        } catch (e) {
          body = undefined;
        }
      }
      return {status: response.status, body: body, network: false};
    } catch (e) {
      clockKnown = true;
      return {status: 0, body: null, network: true};
    } finally {
      clearTimeout(timer);
    }
  }

  // Whether asking again may get another answer: none came, the server failed, or it
  // asked for time.
  function worthRetrying(r) {
    return r.network || r.status >= 500 || r.status === 408 || r.status === 429;
  }

  function failureText(r) {
    if (r.network) return tx('Cannot reach the server');
    if (r.status === 503) return tx('The server is busy, please try again');
    if (r.status >= 500) return tx('The server had a problem');
    return tx('The server refused the request');
  }

  // A new key per value, the same for every resend of it. crypto.randomUUID needs a
  // secure context, which a school's plain-HTTP address is not.
  function newKey() {
    const b = crypto.getRandomValues(new Uint8Array(16));
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
    return h.slice(0, 8) + '-' + h.slice(8, 12) + '-' + h.slice(12, 16) + '-' +
      h.slice(16, 20) + '-' + h.slice(20);
  }

  // --- what the browser keeps ---------------------------------------------------

  // {token, exam, student, pending: {questionId: {question, answer, key}}}
  let session = null;
  let token = null;

  function readSession() {
    try {
      const s = JSON.parse(localStorage.getItem(SESSION_KEY));
      if (s && typeof s.token === 'string' && s.exam && s.student) {
        if (!s.pending || typeof s.pending !== 'object') s.pending = {};
        return s;
      }
    } catch (e) {
      // Unreadable: start at the entry.
    }
    return null;
  }

  function keepSession() {
    if (!session) return;
    try {
      localStorage.setItem(SESSION_KEY, JSON.stringify(session));
    } catch (e) {
      // Private mode or a full store: the exam goes on, without surviving a reload.
    }
  }

  function dropSession() {
    session = null;
    try {
      localStorage.removeItem(SESSION_KEY);
    } catch (e) {
      // Nothing was kept.
    }
  }

  // --- entry ----------------------------------------------------------------------

  let checking = false;
  let entryError = null; // a function giving the error text in the current language
  let shownConfirmation = null;

  async function fetchToken() {
    const r = await call('apitoken');
    if (r.status === 200 && typeof r.body === 'string' && r.body.length > 0) {
      token = r.body.trim();
      return null;
    }
    return r;
  }

  function showEntryError(textOf) {
    entryError = textOf;
    $('codeError').textContent = textOf ? textOf() : '';
    $('codeError').hidden = !textOf;
  }

  function validate() {
    let ok = true;
    for (const [input, error] of [['studentCode', 'studentCodeError'],
      ['examCode', 'examCodeError']]) {
      const empty = $(input).value.length === 0;
      $(error).hidden = !empty;
      $(input).setAttribute('aria-invalid', empty ? 'true' : 'false');
      if (empty && ok) {
        $(input).focus();
        ok = false;
      }
    }
    return ok;
  }

  function setChecking(on) {
    checking = on;
    $('examRoom').hidden = on;
    $('checking').hidden = !on;
  }

  async function submitCheckExam(event) {
    if (event) event.preventDefault();
    if (checking || !validate()) return;
    setChecking(true);
    let r = null;
    if (!token) r = await fetchToken();
    if (!r) {
      const fields = () => [['tokenID', token], ['code_student', $('studentCode').value],
        ['code_exam', $('examCode').value]];
      r = await call('checkexam', fields());
      // 401 is only about the token (wrong codes are 404): one that waited past its idle
      // time. A new token and one more check, instead of blaming the codes.
      if (r.status === 401 && !(await fetchToken())) r = await call('checkexam', fields());
    }
    setChecking(false);
    checked(r);
  }

  function checked(r) {
    if (r.network || r.status >= 500) {
      console.log('Wrong check Exam');
      showEntryError(() => failureText(r));
      return;
    }
    const body = r.body;
    const ok = r.status === 200 && body && typeof body === 'object' &&
      Object.keys(body).length > 1 && body.exam && body.student &&
      parseLocal(body.exam.start_time) !== null && parseLocal(body.exam.end_time) !== null;
    if (!ok) {
      showEntryError(() => tx('Code student or exam incorrect.!'));
      return;
    }
    showEntryError(null);
    openConfirmation(body);
  }

  function text(v) {
    if (v === null || v === undefined) return '';
    return typeof v === 'string' ? v : JSON.stringify(v);
  }

  function fillConfirmation(body) {
    const exam = body.exam;
    const student = body.student;
    const start = parseLocal(exam.start_time);
    const end = parseLocal(exam.end_time);
    $('subjectLine').textContent = tx('Subject Exam') + ': ' + text(exam.subject && exam.subject.title);
    $('timeLine').textContent = tx('Time exam') + ': ' + formatDateTime12(start) + ' - ' +
      formatTime12(end) + ' ' + tx('Clock');
    $('nameLine').textContent = tx('Name') + ': ' + text(student.first_name) + ' ' +
      text(student.last_name);
    $('codeLine').textContent = tx('Code') + ': ' + text(student.student_code);
  }

  function openConfirmation(body) {
    const minutes = wholeMinutes(serverNow(), parseLocal(body.exam.start_time));
    console.log(String(minutes));
    const inTime = minutes < 1;
    shownConfirmation = body;
    fillConfirmation(body);
    $('questionLine').hidden = !inTime;
    $('notYetLine').hidden = inTime;
    $('incorrect').hidden = !inTime;
    $('correct').hidden = !inTime;
    $('closeConfirm').hidden = inTime;
    $('confirm').hidden = false;
    (inTime ? $('correct') : $('closeConfirm')).focus();
  }

  function closeConfirmation() {
    $('confirm').hidden = true;
    shownConfirmation = null;
    $('examRoom').focus();
  }

  function confirmed() {
    const body = shownConfirmation;
    $('confirm').hidden = true;
    shownConfirmation = null;
    session = {token: token, exam: body.exam, student: body.student, pending: {}};
    keepSession();
    startAnswering();
  }

  // --- answering ------------------------------------------------------------------

  let answering = false;
  let questions = null; // as the server sent them
  let answers = new Map(); // question id -> choice id, both as text
  const chosenHere = new Set();
  const folded = new Set();
  let examOpen = true;
  let loadError = null;
  let questionTimer = null;
  let answerTimer = null;
  let questionFailures = 0;
  let answerFailures = 0;
  let completionOpen = false;

  function examStart() {
    return parseLocal(session.exam.start_time);
  }

  function examEnd() {
    return parseLocal(session.exam.end_time);
  }

  function minutesLeft() {
    const end = examEnd();
    // An exam without a readable end cannot be judged open.
    return end === null ? 0 : wholeMinutes(serverNow(), end);
  }

  function earlyInTheExam() {
    const start = examStart();
    const end = examEnd();
    if (start === null) return false;
    const middle = end === null ? start : start + (end - start) / 2;
    return serverNow() < middle;
  }

  function checkTimeEnd() {
    if (minutesLeft() < 1) examOpen = false;
    drawAnswering();
  }

  function startAnswering() {
    answering = true;
    token = session.token;
    $('entry').hidden = true;
    $('answering').hidden = false;
    retranslate();
    checkTimeEnd();
    drawBadge();
    listDataQuestion();
  }

  function later(failures, job) {
    return setTimeout(job, RESEND_MS[Math.min(failures, RESEND_MS.length) - 1]);
  }

  function showLoadError(textOf) {
    loadError = textOf;
    $('loadError').hidden = !textOf;
    $('loadError').textContent = textOf ? textOf() : '';
  }

  async function listDataQuestion() {
    questionTimer = null;
    const exam = session.exam;
    const r = await call('studentexam', [['tokenID', session.token], ['exam_id', exam.id],
      ['subject_id', exam.subject ? exam.subject.id : null]]);
    if (!answering) return;
    const list = r.status === 200 && Array.isArray(r.body) ? r.body : null;
    if (list && list.length > 0 && list.every(readableQuestion)) {
      showLoadError(null);
      questions = list;
      buildQuestions();
      checkTimeEnd();
      drawBadge();
      listDataStudentAnswer();
      resendKept();
      return;
    }
    if (!list) console.log('Wrong List Question');
    // 409: not shown yet, which changes at the start; an empty list: none written yet.
    if (worthRetrying(r) || r.status === 409 || (list && list.length === 0)) {
      if (r.network || r.status >= 500) showLoadError(() => failureText(r));
      questionFailures += 1;
      questionTimer = later(questionFailures, listDataQuestion);
    } else {
      // Asking again would change nothing (the student or the exam was removed, the token
      // is too old): say so, and let the student start over at the entry.
      showLoadError(() => failureText(r));
      $('leaveExam').hidden = false;
    }
  }

  function readableQuestion(q) {
    return q && typeof q === 'object' && /^\d+$/.test(String(q.id)) &&
      Array.isArray(q.answers) &&
      q.answers.every((a) => a && typeof a === 'object' && /^\d+$/.test(String(a.id)));
  }

  async function listDataStudentAnswer() {
    answerTimer = null;
    const r = await call('liststudentanswer', [['tokenID', session.token],
      ['question', questions], ['student_id', session.student.id]]);
    if (!answering) return;
    if (r.network || r.status < 200 || r.status > 299) {
      console.log('Wrong List Student Answer');
      if (worthRetrying(r)) {
        answerFailures += 1;
        answerTimer = later(answerFailures, listDataStudentAnswer);
      }
      return;
    }
    if (r.status !== 200 || !r.body || typeof r.body !== 'object' || Array.isArray(r.body)) {
      return;
    }
    const earlier = new Map();
    for (const [q, a] of Object.entries(r.body)) {
      if (!/^\d+$/.test(q) || !/^\d+$/.test(String(a))) return;
      earlier.set(String(Number(q)), String(Number(a)));
    }
    // The server's record is older than any choice made on this page.
    for (const [q, a] of earlier) if (!chosenHere.has(q)) answers.set(q, a);
    drawAnswering();
  }

  // The choices a page before this one made and the server did not acknowledge: sent
  // again under the keys they first went with.
  function resendKept() {
    for (const [q, kept] of Object.entries(session.pending)) {
      if (!kept || typeof kept.key !== 'string') continue;
      const id = String(Number(q));
      answers.set(id, String(Number(kept.answer)));
      chosenHere.add(id);
      sender.submit(id, kept, true);
    }
    drawAnswering();
  }

  const idOf = (v) => String(Number(v));

  function choose(position, choice) {
    const q = questions[position];
    const a = q.answers[choice];
    const qid = idOf(q.id);
    const aid = idOf(a.id);
    if (answers.get(qid) === aid) return;
    checkTimeEnd();
    if (!examOpen) return;
    answers.set(qid, aid);
    chosenHere.add(qid);
    sender.submit(qid, {question: q.id, answer: a.id, key: newKey()}, false);
    drawAnswering();
  }

  // One request in flight per question; a newer choice waits behind it and replaces
  // any older one waiting. Each value keeps its Idempotency-Key through its resends.
  const sender = {
    lanes: new Map(),

    lane(qid) {
      let l = this.lanes.get(qid);
      if (!l) {
        l = {current: null, next: null, inFlight: false, timer: null, held: false,
          failures: 0, sentAt: 0, refused: null};
        this.lanes.set(qid, l);
      }
      return l;
    },

    submit(qid, value, kept) {
      const l = this.lane(qid);
      l.refused = null;
      if (!kept) {
        session.pending[qid] = value;
        keepSession();
      }
      if (l.inFlight) {
        l.next = value;
      } else {
        // A choice during a resend's delay goes at once: a user's change is no blind retry.
        if (l.timer) clearTimeout(l.timer);
        l.timer = null;
        l.current = value;
        this.start(qid);
      }
      drawMarks();
    },

    start(qid) {
      const l = this.lane(qid);
      if (l.inFlight || l.timer || !l.current) return;
      // Before the start by the server's clock the answer would be refused: it waits for
      // the start (tick resumes it). After the end it goes, for the server to say no.
      const start = examStart();
      l.held = start !== null && serverNow() < start;
      if (l.held) {
        drawMarks();
        return;
      }
      l.inFlight = true;
      l.sentAt = Date.now();
      const value = l.current;
      answerQuestion(value).then((outcome) => this.finished(qid, value, outcome));
      drawMarks();
    },

    finished(qid, value, outcome) {
      const l = this.lane(qid);
      l.inFlight = false;
      l.sentAt = 0;
      if (l.next) {
        l.current = l.next;
        l.next = null;
        if (outcome.kind === 'retry') {
          l.failures += 1;
          this.wait(qid);
        } else {
          l.failures = 0;
          this.start(qid);
        }
        drawMarks();
        return;
      }
      if (outcome.kind === 'retry') {
        l.failures += 1;
        this.wait(qid);
      } else {
        l.failures = 0;
        l.current = null;
        if (outcome.kind === 'refused') l.refused = outcome.closed ? 'closed' : 'refused';
        const kept = session && session.pending[qid];
        if (kept && kept.key === value.key) {
          delete session.pending[qid];
          keepSession();
        }
      }
      drawMarks();
    },

    wait(qid) {
      const l = this.lane(qid);
      l.timer = later(l.failures, () => {
        l.timer = null;
        this.start(qid);
      });
    },

    // Starts what the exam's time held back.
    resume() {
      for (const [qid, l] of this.lanes) if (l.held) this.start(qid);
    },

    state(qid) {
      const l = this.lanes.get(qid);
      if (!l) return 'saved';
      if (l.current || l.next) {
        if (l.timer || l.held) return 'waiting';
        return 'sending';
      }
      return l.refused ? l.refused : 'saved';
    },

    unsaved() {
      for (const qid of this.lanes.keys()) if (this.state(qid) !== 'saved') return true;
      return false;
    },
  };

  async function answerQuestion(value) {
    const r = await call('answerquestion', [['tokenID', session.token],
      ['question_id', value.question], ['answer_id', value.answer],
      ['student_id', session.student.id], ['count_question', questions.length],
      ['exam_id', session.exam.id]], value.key);
    if (r.status === 200) {
      console.log('answer');
      return {kind: 'saved'};
    }
    console.log('Wrong Answer Question');
    // A 409 is a refusal outside the exam's time: early on the start is still to come by
    // the server's clock and it will take the answer soon; late, the end has passed.
    if (r.status === 409) {
      return earlyInTheExam() ? {kind: 'retry'} : {kind: 'refused', closed: true};
    }
    if (worthRetrying(r)) return {kind: 'retry'};
    return {kind: 'refused', closed: false};
  }

  function isImageName(value) {
    const dot = value.lastIndexOf('.');
    return IMAGE_ENDINGS.includes(dot < 0 ? value : value.slice(dot + 1));
  }

  // A question or a choice: its text, or its picture, scrollable sideways when wide.
  function valueView(value, className) {
    const v = text(value);
    if (!isImageName(v)) {
      const span = document.createElement('span');
      span.className = className;
      span.textContent = v;
      return span;
    }
    const box = document.createElement('span');
    box.className = className + ' picture';
    const img = document.createElement('img');
    img.src = 'files/' + encodeURIComponent(v);
    img.alt = tx('Picture');
    img.dataset.alt = 'Picture';
    img.loading = 'lazy';
    box.appendChild(img);
    return box;
  }

  function buildQuestions() {
    const list = $('questions');
    list.textContent = '';
    questions.forEach((q, i) => {
      const qid = idOf(q.id);
      const item = document.createElement('li');
      item.className = 'question';
      item.id = 'question_' + i;
      const head = document.createElement('div');
      head.className = 'question-head';
      const number = document.createElement('span');
      number.className = 'number strong';
      number.textContent = (i + 1) + '. ';
      head.appendChild(number);
      const textView = valueView(q.question, 'question-text');
      textView.id = 'questionText_' + i;
      head.appendChild(textView);
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.id = 'unsaved_' + i;
      mark.setAttribute('role', 'status');
      head.appendChild(mark);
      const fold = document.createElement('button');
      fold.type = 'button';
      fold.className = 'fold';
      fold.id = 'fold_' + i;
      fold.setAttribute('aria-controls', 'choices_' + i);
      fold.addEventListener('click', () => {
        if (folded.has(qid)) folded.delete(qid);
        else folded.add(qid);
        drawAnswering();
      });
      head.appendChild(fold);
      item.appendChild(head);

      const choices = document.createElement('div');
      choices.className = 'choices';
      choices.id = 'choices_' + i;
      choices.setAttribute('role', 'radiogroup');
      choices.setAttribute('aria-labelledby', 'questionText_' + i);
      q.answers.forEach((a, j) => {
        const label = document.createElement('label');
        label.className = 'choice';
        label.id = 'choiceRow_' + i + '_' + j;
        const radio = document.createElement('input');
        radio.type = 'radio';
        radio.name = 'q' + i;
        radio.id = 'choice_' + i + '_' + j;
        radio.value = String(j);
        radio.addEventListener('change', () => {
          choose(i, j);
          drawAnswering(); // a refused choice must not stay ticked
        });
        const letter = document.createElement('span');
        letter.className = 'letter';
        letter.dataset.letter = String(j);
        label.appendChild(radio);
        label.appendChild(letter);
        label.appendChild(valueView(a.answer, 'value'));
        choices.appendChild(label);
      });
      item.appendChild(choices);
      list.appendChild(item);
    });
    retranslateQuestions();
  }

  function retranslateQuestions() {
    for (const letter of document.querySelectorAll('.letter')) {
      const j = Number(letter.dataset.letter);
      letter.textContent = (j < 4 ? tx(LETTERS[j]) : String(j + 1)) + '. ';
    }
    for (const img of document.querySelectorAll('img[data-alt]')) img.alt = tx(img.dataset.alt);
    if (questions) drawAnswering();
  }

  function drawAnswering() {
    if (!answering) return;
    const loaded = questions !== null;
    $('loading').hidden = loaded;
    $('questionBox').hidden = !loaded || !examOpen;
    if (!loaded) return;
    let answered = 0;
    questions.forEach((q, i) => {
      const qid = idOf(q.id);
      const open = !folded.has(qid);
      $('choices_' + i).hidden = !open;
      const fold = $('fold_' + i);
      fold.textContent = open ? '\u25B4' : '\u25BE';
      fold.classList.toggle('folded', !open);
      fold.setAttribute('aria-expanded', open ? 'true' : 'false');
      fold.setAttribute('aria-label', tx(open ? 'Hide the choices' : 'Show the choices'));
      fold.title = fold.getAttribute('aria-label');
      const chosen = answers.get(qid);
      if (chosen !== undefined) answered += 1;
      q.answers.forEach((a, j) => {
        $('choice_' + i + '_' + j).checked = chosen !== undefined && idOf(a.id) === chosen;
      });
    });
    $('doneRow').hidden = !(examOpen && questions.length > 0 && answered === questions.length);
    drawMarks();
  }

  function drawMarks() {
    if (!answering || !questions) return;
    const now = Date.now();
    questions.forEach((q, i) => {
      const qid = idOf(q.id);
      const l = sender.lanes.get(qid);
      let words = '';
      switch (sender.state(qid)) {
        case 'sending':
          // A first attempt is marked only once it takes long.
          if (l.failures > 0 || !l.sentAt || now - l.sentAt >= GRACE_MS) words = tx('Not saved yet');
          break;
        case 'waiting':
          words = tx('Not saved yet');
          break;
        case 'closed':
          words = tx('Not saved: the exam time is over');
          break;
        case 'refused':
          words = tx('Not saved: the server refused this answer');
          break;
        default:
          break;
      }
      const mark = $('unsaved_' + i);
      if (mark.textContent !== words) mark.textContent = words;
      // For whoever looks at the page from outside (the browser tests): how it stands.
      mark.dataset.state = sender.state(qid);
      mark.dataset.failures = String(l ? l.failures : 0);
    });
    $('unsavedWarning').hidden = !(completionOpen && sender.unsaved());
  }

  function drawBadge() {
    if (!answering) return;
    const minutes = minutesLeft();
    const badge = $('badge');
    if (minutes < 1) {
      if (badge.textContent !== '') badge.textContent = '';
      $('doneExam').hidden = false;
      return;
    }
    $('doneExam').hidden = true;
    const little = minutes <= 5;
    const words = tx(little ? 'Still time' : 'Time') + ' ' + minutes + ' ' + tx('Minutes');
    // Only a change is written: a screen reader tells the badge each time it is.
    if (badge.textContent !== words) badge.textContent = words;
    badge.classList.toggle('little', little);
  }

  function openCompletion() {
    completionOpen = true;
    $('completion').hidden = false;
    drawMarks();
    $('checkMore').focus();
  }

  function closeCompletion() {
    completionOpen = false;
    $('completion').hidden = true;
    $('answerDone').focus();
  }

  // Leaves the exam: the next student on this phone starts at the entry.
  function leave() {
    dropSession();
    window.location.replace(window.location.pathname);
  }

  function tick() {
    if (answering) {
      drawBadge();
      sender.resume();
      drawMarks();
    } else if (clockKnown) {
      $('clock').textContent = formatDateTime12(serverNow());
    }
  }

  // --- start --------------------------------------------------------------------

  function init() {
    $('language').addEventListener('click', () => setLanguage(language === 'lo' ? 'en' : 'lo'));
    $('entryForm').addEventListener('submit', submitCheckExam);
    $('incorrect').addEventListener('click', closeConfirmation);
    $('closeConfirm').addEventListener('click', closeConfirmation);
    $('correct').addEventListener('click', confirmed);
    $('answerDone').addEventListener('click', openCompletion);
    $('checkMore').addEventListener('click', closeCompletion);
    $('examDone').addEventListener('click', leave);
    $('backHome').addEventListener('click', leave);
    $('leaveExam').addEventListener('click', leave);
    const code = new URLSearchParams(window.location.search).get('code');
    if (code) $('examCode').value = code;

    session = readSession();
    // Another exam's code in the address starts afresh, unless this phone still holds
    // choices of the kept exam that the server has not acknowledged.
    if (session && code && session.exam.url_answer !== code &&
        Object.keys(session.pending).length === 0) {
      dropSession();
    }
    retranslate();
    tick();
    setInterval(tick, 1000);
    if (session) {
      startAnswering();
    } else {
      // The token first, so that the clock is the server's before the first check.
      fetchToken().then(tick);
    }
  }

  init();
})();
