-- Building a 100,000-word string by appending one word at a time to the end of it.
local function stringsBench()
  local s = ""
  for i = 0, 99999 do
    s = s .. "w" .. (i % 97) .. " "
  end
  return #s .. " " .. s:sub(123457, 123464)
end

print("strings " .. stringsBench())
