-- What the headless Ardour runs share: checks and their tally, the dummy
-- engine, tracks with input monitoring and peak meters. Loaded with dofile
-- from the scripts beside it; answers a table of functions.

local M = { failures = 0 }

function M.check(ok, what)
    print(string.format("  [%s] %s", ok and "ok" or "FAIL", what))
    if not ok then
        M.failures = M.failures + 1
    end
end

function M.section(title)
    print("")
    print("== " .. title)
end

-- Dummy backend: its "Sine Wave" device feeds every capture port a sine.
function M.startEngine(period)
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    assert(backend, "no dummy backend")
    backend:set_device_name("Sine Wave")
    backend:set_sample_rate(48000)
    backend:set_buffer_size(period)
    assert(AudioEngine:start(false) == 0, "engine did not start")
    print(string.format("engine: %s, %d Hz, period %d samples", AudioEngine:current_backend_name(),
        backend:sample_rate(), backend:buffer_size()))
end

function M.newTrack(channels, name)
    local list = Session:new_audio_track(channels, channels, nil, 1, name, ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true)
    local track = list:front()
    -- Keep the track's width equal to its input width whatever the plug-in offers.
    track:set_strict_io(true)
    return track
end

-- Settles, then reads the highest peak of each output channel over one second.
function M.peaks(track, channels)
    ARDOUR.LuaAPI.usleep(300000)
    local meter = track:peak_meter()
    meter:reset_max()
    ARDOUR.LuaAPI.usleep(1000000)
    local values = {}
    for ch = 0, channels - 1 do
        values[#values + 1] = meter:meter_level(ch, ARDOUR.MeterType.MeterMaxPeak)
    end
    return values
end

function M.show(tag, values)
    local parts = {}
    for _, v in ipairs(values) do
        parts[#parts + 1] = string.format("%.2f", v)
    end
    print(string.format("  %-34s peak dBFS per channel: %s", tag, table.concat(parts, " ")))
end

function M.near(values, target, tolerance)
    for _, v in ipairs(values) do
        if math.abs(v - target) > tolerance then
            return false
        end
    end
    return true
end

function M.result()
    print("")
    print(M.failures == 0 and "RESULT: PASS" or string.format("RESULT: FAIL (%d checks)", M.failures))
end

return M
