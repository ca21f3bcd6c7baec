-- "Quit" ends the run: the tests pass, then Quit() must stop the frame loop at once.
require("testlib")

test("Quit with arguments is refused and quits nothing", function()
    raises(function() Quit(0) end, "wrong number of arguments")
    coroutine.step(2)
    expect(Application.isPlaying, "still running")
end)

done({
    finish = function(failed)
        if failed > 0 then
            Runner.Exit(1)
            return
        end
        local frames = 0
        UpdateBeat:Add(function()
            frames = frames + 1
            if frames == 3 then
                io.stdout:write("Quit did not end the run\n")
                Runner.Exit(1)
            end
        end)
        Quit()
    end,
})
