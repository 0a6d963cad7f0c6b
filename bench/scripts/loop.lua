-- A tight loop of integer arithmetic: 1,000,000 steps of a running hash kept below 1000003.
local function loopBench()
  local s = 0
  for i = 0, 999999 do
    s = (s * 31 + (i ~ 5) + (i & 3)) % 1000003
  end
  return s
end

print("loop " .. loopBench())
