-- Helpers for the scripts that drive the real window.

-- Runs the main thread's work until fn() holds; two seconds at most.
function waitFor(fn, what)
    for _ = 1, 1000 do
        if fn() then
            return
        end
        pump()
    end
    error('timed out waiting for ' .. what, 2)
end

-- Lets everything sent so far come back from the server.
function settle()
    for _ = 1, 10 do
        pump()
    end
end

function sizeIs(width, height)
    return function()
        local size = g_window.getSize()
        return size.width == width and size.height == height
    end
end

function positionIs(x, y)
    return function()
        local position = g_window.getPosition()
        return position.x == x and position.y == y
    end
end
