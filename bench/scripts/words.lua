-- A word list walked from the first word to the last: 20,000 words, counted and read one by one
-- (three passes), each word's length summed.
local function wordsBench()
  local parts = {}
  for i = 0, 19999 do
    parts[#parts + 1] = "w" .. (i % 1000) .. " "
  end
  local list = table.concat(parts)
  local sum, n = 0, 0
  for pass = 0, 2 do
    n = select(2, list:gsub("%S+", ""))
    for w in list:gmatch("%S+") do
      sum = sum + #w
    end
  end
  return n .. " " .. sum
end

print("words " .. wordsBench())
