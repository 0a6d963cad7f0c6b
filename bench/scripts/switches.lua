-- The twin of switch$ over strings: an if/elseif chain of string comparisons. A walk through six
-- directions, 300,000 steps.
local function switchesBench()
  local w = "north"
  local n, u = 0, 0
  for i = 0, 299999 do
    if w == "north" then
      w = "east"
      n = n + 1
    elseif w == "east" then
      w = "south"
    elseif w == "south" then
      w = "west"
    elseif w == "west" then
      w = "up"
    elseif w == "up" then
      w = "down"
      u = u + 1
    else
      w = "north"
    end
  end
  return n .. " " .. u .. " " .. w
end

print("switches " .. switchesBench())
