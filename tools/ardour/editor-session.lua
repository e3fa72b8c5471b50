-- Prepares the session that editor-in-ardour.sh opens in Ardour's GUI.
--
--   ardour7-lua editor-session.lua SESSION_DIR SESSION_NAME MODE [DOMAIN]
--
-- A stereo track with Velmoran as its first processor, on the dummy backend.
--
-- MODE "play": CThresh (parameter 6) carries automation that swings between
-- normalized 0.1 and 0.9 once a second for 8 s, in Play mode, so that its
-- knob moves while the transport rolls.
-- MODE "touch" or "latch": all 19 parameters are in that automation mode,
-- with three of them first set away from their defaults (AGThresh, CMakeUp,
-- LThresh), so that a reset to the defaults shows in what Ardour records.
--
-- DOMAIN "audio" (default) keeps the plug-in's automation in audio time;
-- "beats" keeps Ardour's default for plug-in automation, musical time, on
-- which Ardour 7.3 crashes when a gesture in the plug-in's window starts a
-- write pass while the transport rolls (see README).
--
-- Ends with "RESULT: PASS" or "RESULT: FAIL"; the tool's exit status does not
-- carry the result.

io.stdout:setvbuf("line")

local sessionDir = arg and arg[1] or "/tmp/velmoran-editor/session"
local sessionName = arg and arg[2] or "editor"
local mode = arg and arg[3] or "play"
local domain = arg and arg[4] or "audio"
local parameterCount = 19
local P = { AGThresh = 1, CThresh = 6, CMakeUp = 11, LThresh = 16 }

local function fail(what)
    print("RESULT: FAIL (" .. what .. ")")
    error(what)
end

local states = { touch = ARDOUR.AutoState.Touch, latch = ARDOUR.AutoState.Latch }
if mode ~= "play" and not states[mode] then
    fail("MODE is play, touch or latch, not " .. tostring(mode))
end
if domain ~= "audio" and domain ~= "beats" then
    fail("DOMAIN is audio or beats, not " .. tostring(domain))
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then
    fail("no dummy backend")
end
-- The device, rate and period of the GUI's engine state, so that Ardour
-- opens the session without asking about a changed I/O device.
backend:set_device_name("Silence")
backend:set_sample_rate(48000)
backend:set_buffer_size(256)
if AudioEngine:start(false) ~= 0 then
    fail("engine did not start")
end
if not create_session(sessionDir, sessionName, 48000) then
    fail("could not create the session")
end

local list = Session:new_audio_track(2, 2, nil, 1, "Velmoran", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true)
local track = list:front()
track:set_strict_io(true)
local timeDomain = domain == "beats" and Temporal.TimeDomain.BeatTime or Temporal.TimeDomain.AudioTime
local proc = ARDOUR.LuaAPI.new_plugin_with_time_domain(Session, "Velmoran", ARDOUR.PluginType.LXVST, timeDomain,
    "")
if proc:isnil() then
    fail("Ardour could not instantiate Velmoran (is it in the scan cache?)")
end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then
    fail("could not insert Velmoran")
end

local function control(index)
    return proc:to_automatable():automation_control(
        Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, index), false)
end

if mode == "play" then
    local al, cl = ARDOUR.LuaAPI.plugin_automation(proc, P.CThresh)
    local rate = Session:nominal_sample_rate()
    for second = 0, 8 do
        cl:add(Temporal.timepos_t(second * rate), second % 2 == 0 and 0.1 or 0.9, false, true)
    end
    control(P.CThresh):set_automation_state(ARDOUR.AutoState.Play)
    print(string.format("CThresh: %d automation events, Play", al:size()))
else
    -- Away from the defaults (normalized 0.6667, 0.125, 0.6667), so a reset shows.
    ARDOUR.LuaAPI.set_processor_param(proc, P.AGThresh, 0.2)
    ARDOUR.LuaAPI.set_processor_param(proc, P.CMakeUp, 0.5)
    ARDOUR.LuaAPI.set_processor_param(proc, P.LThresh, 0.2)
    -- A list without events takes the current value as its line.
    for index = 0, parameterCount - 1 do
        control(index):set_automation_state(states[mode])
    end
    print(string.format("parameters 0..%d: %s", parameterCount - 1, mode))
end

if Session:save_state("", false, false, false, false, false) ~= 0 then
    fail("session not saved")
end
close_session()
print("RESULT: PASS")
