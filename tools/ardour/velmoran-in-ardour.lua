-- Runs Velmoran inside Ardour's headless Lua session tool (ardour7-lua).
--
--   ardour7-lua velmoran-in-ardour.lua SESSION_DIR [SESSION_NAME] [PERIOD]
--
-- Expects the module on LXVST_PATH and already in Ardour's VST scan cache
-- (try-in-ardour.sh runs Ardour's own scanner first). Uses the dummy audio
-- backend, so no sound card and no display are needed. Prints what Ardour
-- reports and ends with "RESULT: PASS" or "RESULT: FAIL"; the exit status
-- of ardour7-lua does not carry the result, so callers look for that line.

io.stdout:setvbuf("line")

local sessionDir = arg and arg[1] or "/tmp/velmoran-ardour/session"
local sessionName = arg and arg[2] or "velmoran"
local period = tonumber(arg and arg[3] or "") or 256

-- The shared checks and helpers, from the folder of this script.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local S = dofile(here .. "session-checks.lua")
local check, section, peaks, show, near = S.check, S.section, S.peaks, S.show, S.near

-- Parameter indices as the module exposes them to hosts.
local P = { COn = 5, CThresh = 6, CMakeUp = 11, LOn = 15, LThresh = 16 }

S.startEngine(period)

section("Ardour's plug-in list (LXVST entries)")
local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == ARDOUR.PluginType.LXVST then
        print(string.format("  name=%q creator=%q category=%q unique_id=%s in=%s out=%s path=%s", p.name, p.creator,
            p.category, p.unique_id, tostring(p.n_inputs:n_audio()), tostring(p.n_outputs:n_audio()), p.path))
        if p.name == "Velmoran" then
            info = p
        end
    end
end
check(info ~= nil, "Velmoran is listed as an LXVST plug-in")
if not info then
    print("RESULT: FAIL")
    error("Velmoran is not in Ardour's plug-in list")
end
-- Ardour keeps the ID as decimal text: 'QLM6' read as a big-endian 32-bit number.
check(tonumber(info.unique_id) == 0x514C4D36, "unique ID is QLM6 (1363954998)")
check(info.n_inputs:n_audio() == 6 and info.n_outputs:n_audio() == 6, "6 audio inputs, 6 audio outputs")

assert(create_session(sessionDir, sessionName, 48000), "could not create the session")

local newTrack = S.newTrack

local function insertVelmoran(track)
    local proc = ARDOUR.LuaAPI.new_plugin(Session, "Velmoran", ARDOUR.PluginType.LXVST, "")
    assert(not proc:isnil(), "Ardour could not instantiate Velmoran")
    assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "could not insert Velmoran")
    return proc
end

local function param(proc, index)
    local ok
    return ARDOUR.LuaAPI.get_processor_param(proc, index, ok)
end

local function setParam(proc, index, normalized)
    return ARDOUR.LuaAPI.set_processor_param(proc, index, normalized)
end

section("6-channel track with Velmoran, live input (dummy sine)")
local wide = newTrack(6, "Velmoran 6ch")
wide:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local wideProc = insertVelmoran(wide)
local insert = wideProc:to_insert()
local plugin = insert:plugin(0)
print(string.format("  plugin: name=%q label=%q maker=%q unique_id=%s", plugin:name(), plugin:label(), plugin:maker(),
    tostring(plugin:unique_id())))
print(string.format("  insert streams: in %d out %d (natural %d/%d); track outputs %d",
    insert:input_streams():n_audio(), insert:output_streams():n_audio(), insert:natural_input_streams():n_audio(),
    insert:natural_output_streams():n_audio(), wide:n_outputs():n_audio()))
check(insert:input_streams():n_audio() == 6 and insert:output_streams():n_audio() == 6, "insert runs 6 in / 6 out")

section("Parameters as Ardour describes them (normalized values)")
local count = plugin:parameter_count()
check(count == 19, "19 parameters (got " .. tostring(count) .. ")")
for i = 0, count - 1 do
    local _, t = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    local d = t[2]
    print(string.format("  %2d %-14s range %.1f..%.1f  default %.6f  value %.6f", i, d.label, d.lower, d.upper, d.normal,
        param(wideProc, i)))
end

section("Processing")
wideProc:deactivate()
local bypassed = peaks(wide, 6)
wideProc:activate()
local program0 = peaks(wide, 6)
show("program 0 \"soft compression\"", program0)
show("plug-in deactivated (raw input)", bypassed)
-- The input sits below program 0's threshold, so only the make-up gain applies.
local makeUp = 3.28
local gained = {}
for i, v in ipairs(bypassed) do
    gained[i] = v + makeUp
end
local gainOk = true
for i = 1, #program0 do
    gainOk = gainOk and math.abs(program0[i] - gained[i]) < 0.1
end
check(gainOk, "program 0 raises the below-threshold input by its 3.28 dB make-up gain")

setParam(wideProc, P.COn, 0)
setParam(wideProc, P.LOn, 1)
setParam(wideProc, P.LThresh, 0) -- normalized 0 is the lowest ceiling, -30 dB
check(param(wideProc, P.LOn) == 1 and param(wideProc, P.LThresh) == 0 and param(wideProc, P.COn) == 0,
    "parameters set through Ardour read back (COn 0, LOn 1, LThresh 0)")
local limited = peaks(wide, 6)
show("COn off, LOn on, LThresh -30 dB", limited)
check(near(limited, -30, 0.3), "every channel's peak is held at the -30 dB ceiling")
-- Out of the way of the stereo bounce below; it stays in the session for the reload.
wide:mute_control():set_value(1, PBD.GroupControlDisposition.NoGroup)

section("Stereo track: record 2 s of input, the bounce runs Velmoran (ardour7-export)")
local stereo = newTrack(2, "Velmoran bounce")
local stereoProc = insertVelmoran(stereo)
local stereoInsert = stereoProc:to_insert()
print(string.format("  insert streams: in %d out %d; track outputs %d", stereoInsert:input_streams():n_audio(),
    stereoInsert:output_streams():n_audio(), stereo:n_outputs():n_audio()))
setParam(stereoProc, P.COn, 0)
setParam(stereoProc, P.LOn, 1)
setParam(stereoProc, P.LThresh, 0)
stereo:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(2000000)
check(Session:actively_recording(), "transport rolled and recorded")
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 50 do
    if not Session:transport_rolling() then
        break
    end
    ARDOUR.LuaAPI.usleep(100000)
end
ARDOUR.LuaAPI.usleep(500000)
stereo:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
check(stereo:playlist():region_list():size() == 1, "one region recorded")
local range = Session:locations():session_range_location()
if range then
    print(string.format("  session range: %d .. %d samples", range:start():samples(), range:_end():samples()))
end
check(Session:save_state("", false, false, false, false, false) == 0, "session saved")
close_session()

section("Reload: Ardour restores both instances from the saved session")
assert(load_session(sessionDir, sessionName), "could not reload the session")
local restored = 0
for route in Session:get_routes():iter() do
    local i = 0
    while true do
        local proc = route:nth_plugin(i)
        if proc:isnil() then
            break
        end
        if proc:display_name() == "Velmoran" then
            restored = restored + 1
            local cOn, lOn, lThresh = param(proc, P.COn), param(proc, P.LOn), param(proc, P.LThresh)
            print(string.format("  %-16s COn %.3f LOn %.3f LThresh %.3f CThresh %.6f CMakeUp %.6f", route:name(), cOn,
                lOn, lThresh, param(proc, P.CThresh), param(proc, P.CMakeUp)))
            check(cOn == 0 and lOn == 1 and lThresh == 0, route:name() .. ": settings survived save and reload")
        end
        i = i + 1
    end
end
check(restored == 2, "two Velmoran instances restored")
close_session()

S.result()
