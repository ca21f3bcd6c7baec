-- A bot whose client 0 ends its whole worker process at once, as a crash would; the others
-- return at once and the game quits.
return function()
    if Bot.id == 0 then
        os.exit(3)
    end
end
