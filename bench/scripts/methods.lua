-- Method calls through a class and superClass chain: 300,000 calls of a method on the class that
-- calls one found two tables up (on the superClass), on three objects in turn.
local Shape = {}
Shape.__index = Shape
function Shape.area(self, n)
  return n * 2
end

local Box = setmetatable({}, Shape)
Box.__index = Box
function Box.grow(self, n)
  return self:area(n) + 1
end

local function methodsBench()
  local a = setmetatable({}, Box)
  local b = setmetatable({}, Box)
  local c = setmetatable({}, Box)
  local s = 0
  for i = 0, 49999 do
    s = (s + a:grow(i)) % 1000003
    s = (s + b:grow(i + 1)) % 1000003
    s = (s + c:grow(i + 2)) % 1000003
  end
  return s
end

print("methods " .. methodsBench())
