-- Runs Velmoran's LV2 plug-ins inside Ardour's headless Lua session tool.
--
--   ardour7-lua lv2-in-ardour.lua SESSION_DIR [SESSION_NAME] [PERIOD]
--
-- Expects the bundle on LV2_PATH (try-lv2-in-ardour.sh sets it). Uses the
-- dummy audio backend (its "Sine Wave" device). Ends with "RESULT: PASS" or
-- "RESULT: FAIL"; callers look for that line.

io.stdout:setvbuf("line")

local sessionDir = arg and arg[1] or "/tmp/velmoran-ardour-lv2/session"
local sessionName = arg and arg[2] or "velmoran-lv2"
local period = tonumber(arg and arg[3] or "") or 256
local STEREO = "http://quillmark.example/velmoran/stereo"
local SURROUND = "http://quillmark.example/velmoran/surround"

-- The shared checks and helpers, from the folder of this script.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local S = dofile(here .. "session-checks.lua")
local check, section, peaks, show, near = S.check, S.section, S.peaks, S.show, S.near

S.startEngine(period)

section("Ardour's plug-in list (LV2 entries)")
local found = {}
for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == ARDOUR.PluginType.LV2 and (p.unique_id == STEREO or p.unique_id == SURROUND) then
        print(string.format("  name=%q creator=%q category=%q uri=%s in=%d out=%d", p.name, p.creator, p.category,
            p.unique_id, p.n_inputs:n_audio(), p.n_outputs:n_audio()))
        found[p.unique_id] = p
    end
end
check(found[STEREO] ~= nil and found[STEREO].n_inputs:n_audio() == 2 and found[STEREO].n_outputs:n_audio() == 2,
    "Velmoran (stereo) is listed, 2 in / 2 out")
check(found[SURROUND] ~= nil and found[SURROUND].n_inputs:n_audio() == 6 and
    found[SURROUND].n_outputs:n_audio() == 6, "Velmoran 5.1 is listed, 6 in / 6 out")
if not found[STEREO] or not found[SURROUND] then
    print("RESULT: FAIL")
    error("Velmoran's LV2 plug-ins are not in Ardour's plug-in list")
end

assert(create_session(sessionDir, sessionName, 48000), "could not create the session")

local function newTrack(channels, name)
    local track = S.newTrack(channels, name)
    track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    return track
end

local function insert(track, uri)
    local proc = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
    assert(not proc:isnil(), "Ardour could not instantiate " .. uri)
    assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "could not insert " .. uri)
    return proc
end

-- Parameter indices: Ardour numbers the LV2 ports, the 19 inputs first.
local P = { COn = 5, LOn = 15, LThresh = 16 }
local PROGRAMS = { "soft compression", "limiting", "expand", "autogate", "medium compression", "soft clip",
    "hard limiting", "all velmoran active", "hard compression", "noise gate" }

for _, case in ipairs({ { uri = STEREO, channels = 2, name = "LV2 stereo" },
    { uri = SURROUND, channels = 6, name = "LV2 5.1" } }) do
    section(case.name .. " track")
    local track = newTrack(case.channels, case.name)
    local proc = insert(track, case.uri)
    local ins = proc:to_insert()
    local plugin = ins:plugin(0)
    print(string.format("  plugin: name=%q maker=%q; insert streams in %d out %d", plugin:name(), plugin:maker(),
        ins:input_streams():n_audio(), ins:output_streams():n_audio()))
    check(ins:input_streams():n_audio() == case.channels and ins:output_streams():n_audio() == case.channels,
        string.format("insert runs %d in / %d out", case.channels, case.channels))
    local listed = 0
    for _, name in ipairs(PROGRAMS) do
        local preset = plugin:preset_by_label(name)
        if preset and preset.valid then
            listed = listed + 1
        end
    end
    check(listed == 10, string.format("Ardour finds the ten presets by name (%d)", listed))

    proc:deactivate()
    local raw = peaks(track, case.channels)
    proc:activate()
    local program0 = peaks(track, case.channels)
    show("raw input (deactivated)", raw)
    show("defaults (program 0)", program0)
    local gainOk = true
    for i = 1, #raw do
        gainOk = gainOk and math.abs(program0[i] - raw[i] - 3.28) < 0.1
    end
    check(gainOk, "the defaults raise the below-threshold input by program 0's 3.28 dB make-up gain")
    ARDOUR.LuaAPI.set_processor_param(proc, P.COn, 0)
    ARDOUR.LuaAPI.set_processor_param(proc, P.LOn, 1)
    ARDOUR.LuaAPI.set_processor_param(proc, P.LThresh, -30)
    local limited = peaks(track, case.channels)
    show("COn 0, LOn 1, LThresh -30 dB", limited)
    check(near(limited, -30, 0.3), "every channel's peak is held at the -30 dB ceiling")
    local latency = proc:signal_latency()
    print(string.format("  latency Ardour takes from the plug-in: %d samples", latency))
    check(latency == 95, "the limiter's look-ahead is reported: 95 samples at 48 kHz")
    ARDOUR.LuaAPI.set_processor_param(proc, P.COn, 1)
    ARDOUR.LuaAPI.usleep(500000)
    latency = proc:signal_latency()
    print(string.format("  with the compressor on as well: %d samples", latency))
    check(latency == 190, "switching a stage on updates it: 190 samples")
    track:mute_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
end

check(Session:save_state("", false, false, false, false, false) == 0, "session saved")
close_session()

S.result()
