-- Array names: the twin of $cell[%i] is the entry of a table of globals named "cell" followed by
-- the index. 100,000 written, then read back twice.
local G = {}

local function arraysBench()
  for i = 0, 99999 do
    G["cell" .. i] = i * 3
  end
  local s = 0
  for pass = 0, 1 do
    for i = 0, 99999 do
      s = (s + G["cell" .. i]) % 1000003
    end
  end
  return s .. " " .. G["cell99999"]
end

print("arrays " .. arraysBench())
