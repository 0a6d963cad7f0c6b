-- 10,000 named objects: create each with a few fields, find each by its name, read it, delete it.
-- The name -> object table stands in for the engine's object registry.
local function newCrate(registry, name, index)
  local obj = { name = name, index = index, kind = "crate", weight = index % 13 }
  registry[name] = obj
  return obj
end

local function objectsBench()
  local registry = {}
  local n = 10000
  for i = 0, n - 1 do
    newCrate(registry, "Crate" .. i, i)
  end

  local sum = 0
  for i = 0, n - 1 do
    local obj = registry["Crate" .. i]
    sum = sum + obj.weight + obj.index % 7
    registry[obj.name] = nil
  end
  return sum .. " " .. (registry["Crate5"] and 1 or 0)
end

print("objects " .. objectsBench())
