-- 10,000 scheduled events: posted with delays over a second into a time-ordered queue (a binary
-- heap, as a scheduler keeps one) and run from 16 ms frames in time order; the last one prints the
-- checksum.
local heap = {}
local posted = 0

local function push(time, fn, arg)
  posted = posted + 1
  local e = { time = time, seq = posted, fn = fn, arg = arg }
  heap[#heap + 1] = e
  local i = #heap
  while i > 1 do
    local p = i // 2
    local a, b = heap[p], heap[i]
    if a.time < b.time or (a.time == b.time and a.seq < b.seq) then
      break
    end
    heap[p], heap[i] = b, a
    i = p
  end
end

local function pop()
  local top = heap[1]
  local last = heap[#heap]
  heap[#heap] = nil
  local n = #heap
  if n > 0 then
    heap[1] = last
    local i = 1
    while true do
      local l, r, m = 2 * i, 2 * i + 1, i
      local function before(x, y)
        return heap[x].time < heap[y].time or (heap[x].time == heap[y].time and heap[x].seq < heap[y].seq)
      end
      if l <= n and before(l, m) then m = l end
      if r <= n and before(r, m) then m = r end
      if m == i then break end
      heap[m], heap[i] = heap[i], heap[m]
      i = m
    end
  end
  return top
end

local ticks, sum = 0, 0
local function tick(n)
  ticks = ticks + 1
  sum = (sum * 7 + n) % 1000003
  if ticks == 10000 then
    print("schedules " .. ticks .. " " .. sum)
  end
end

for i = 0, 9999 do
  push((i * 7919) % 1000, tick, i)
end
local now = 0
while #heap > 0 do
  now = now + 16
  while #heap > 0 and heap[1].time <= now do
    local e = pop()
    e.fn(e.arg)
  end
end
