-- Field reads and writes on an object: 200,000 turns of a counter field incremented in place,
-- a total read and written, and a flag read.
local function fieldsBench()
  local obj = { count = 0, total = 0, step = 3 }
  for i = 0, 199999 do
    obj.count = obj.count + 1
    obj.total = (obj.total + obj.step * i) % 1000003
  end
  return obj.count .. " " .. obj.total
end

print("fields " .. fieldsBench())
