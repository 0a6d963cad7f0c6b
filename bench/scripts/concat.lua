-- String building with .. : 200,000 short lines made from words and numbers, their lengths summed.
local function concatBench()
  local total = 0
  local line
  for i = 0, 199999 do
    line = "item" .. " " .. i .. ":" .. " " .. i * 2 .. "/" .. i % 9
    total = total + #line
  end
  return total .. " " .. line
end

print("concat " .. concatBench())
