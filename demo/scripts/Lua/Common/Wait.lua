-- Frame-driven waits with a limit, so a run never hangs on a step that does not come. The
-- limit is wall-clock time: on a simulated clock the frames, and Time with them, run far
-- ahead of the network. Only inside coroutines made by coroutine.start.
local Wait = {}

-- Waits until pred() is true; raises "timed out waiting for WHAT" after about seconds
-- (os.time counts whole seconds, so one more is allowed).
function Wait.Until(pred, seconds, what)
    local deadline = os.time() + seconds + 1
    while not pred() do
        if os.time() >= deadline then
            error("timed out waiting for " .. what, 0)
        end
        coroutine.step()
    end
end

-- Waits for anything with an isDone field (a signal, a load operation).
function Wait.Done(x, seconds, what)
    Wait.Until(function() return x.isDone end, seconds, what)
    return x
end

return Wait
