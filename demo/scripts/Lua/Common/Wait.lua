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

-- Waits up to 10 seconds for a load operation; raises "WHAT did not load: ..." when it failed.
function Wait.Loaded(op, what)
    Wait.Done(op, 10, what)
    if op.downloadingError ~= nil then
        error(what .. " did not load: " .. op.downloadingError, 0)
    end
    return op
end

return Wait
