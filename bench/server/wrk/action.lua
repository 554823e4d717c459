-- One action of the server under wrk, its requests spread over the generated
-- district. Environment:
--   SORVANE_ACTION    health | apitoken | listclassroom | liststudent | listexam |
--                     studentexam | answerquestion | sumscoreexam
--   SORVANE_FIXTURES  the file sorvane-bench-gen wrote

local action = os.getenv("SORVANE_ACTION") or "health"
local fixtures = os.getenv("SORVANE_FIXTURES")
local boundary = "----sorvane-bench-7d1f"

local teachers, seats, questions = {}, {}, {}
local exam_id, exam_subject

local function words(line)
  local out = {}
  for w in line:gmatch("%S+") do out[#out + 1] = w end
  return out
end

local function load()
  if action == "health" or action == "apitoken" then return end
  local file = assert(io.open(assert(fixtures, "SORVANE_FIXTURES is not set"), "r"))
  for line in file:lines() do
    local w = words(line)
    if w[1] == "teacher" then
      local students = {}
      for i = 6, #w do students[#students + 1] = w[i] end
      teachers[#teachers + 1] = { token = w[2], id = w[3], class_room = w[4], subject = w[5],
                                  students = students }
    elseif w[1] == "seat" then
      seats[#seats + 1] = { token = w[2], id = w[3] }
    elseif w[1] == "question" then
      questions[#questions + 1] = { id = w[2], answers = { w[3], w[4], w[5], w[6] } }
    elseif w[1] == "examday" then
      exam_id, exam_subject = w[2], w[3]
    end
  end
  file:close()
end

-- fields: a list of {name, value}, sent in order as the client sends them.
local function multipart(fields)
  local parts = {}
  for _, f in ipairs(fields) do
    parts[#parts + 1] = "--" .. boundary .. "\r\nContent-Disposition: form-data; name=\"" .. f[1]
      .. "\"\r\n\r\n" .. f[2] .. "\r\n"
  end
  parts[#parts + 1] = "--" .. boundary .. "--\r\n"
  return table.concat(parts)
end

local function pick(list) return list[math.random(#list)] end

local builders = {
  listclassroom = function()
    local t = pick(teachers)
    return { { "tokenID", t.token }, { "teacher_id", t.id } }
  end,
  liststudent = function()
    local t = pick(teachers)
    return { { "tokenID", t.token }, { "teacher_id", t.id }, { "class_room_id", t.class_room } }
  end,
  listexam = function()
    local t = pick(teachers)
    return { { "tokenID", t.token }, { "teacher_id", t.id } }
  end,
  sumscoreexam = function()
    local t = pick(teachers)
    local f = { { "tokenID", t.token }, { "teacher_id", t.id } }
    for i, s in ipairs(t.students) do f[#f + 1] = { "students[" .. (i - 1) .. "][id]", s } end
    f[#f + 1] = { "subject_id", t.subject }
    return f
  end,
  studentexam = function()
    local s = pick(seats)
    return { { "tokenID", s.token }, { "exam_id", exam_id }, { "subject_id", exam_subject } }
  end,
  answerquestion = function()
    local s = pick(seats)
    local q = pick(questions)
    return { { "tokenID", s.token }, { "question_id", q.id }, { "answer_id", pick(q.answers) },
             { "student_id", s.id }, { "count_question", tostring(#questions) },
             { "exam_id", exam_id } }
  end,
}

local counter = 0
function setup(thread)
  counter = counter + 1
  thread:set("seed", counter)
end

function init(args)
  math.randomseed(seed or 1)
  load()
  if action ~= "health" and action ~= "apitoken" and not builders[action] then error("unknown action " .. action) end
end

local headers = { ["Content-Type"] = "multipart/form-data; boundary=" .. boundary }

function request()
  if action == "health" then return wrk.format("GET", "/health") end
  if action == "apitoken" then return wrk.format("GET", "/index.php?r=api/apitoken") end
  return wrk.format("POST", "/index.php?r=api/" .. action, headers, multipart(builders[action]()))
end
