-- Orvan in a real DAW: run by tests/daw/run.sh through the DAW's headless Lua interpreter, once
-- to make and save a session (ORVAN_DAW_PHASE=make) and once, in a fresh process, to load it again
-- (ORVAN_DAW_PHASE=reload). The engine is the DAW's dummy backend, whose inputs play white noise.
-- Every failed check prints a line starting "FAIL"; the last line is "DAW PASS" when all held.

local phase = os.getenv ("ORVAN_DAW_PHASE")
local folder = os.getenv ("ORVAN_DAW_DIR")
local failures = 0

local function check (ok, what)
	if not ok then
		failures = failures + 1
		print ("FAIL: " .. what)
	end
end

local function finish ()
	if failures == 0 then print ("DAW PASS") end
	os.exit (failures == 0 and 0 or 1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Uniform White Noise")
AudioEngine:set_sample_rate (48000)
AudioEngine:start (false)

-- Parameter index by the name the plug-in gives it (the first of a name).
local function indices (insert)
	local plugin = insert:plugin (0)
	local found = {}
	for i = 0, plugin:parameter_count () - 1 do
		local name = plugin:parameter_label (i)
		if found[name] == nil then found[name] = i end
	end
	return found
end

-- A parameter's value as the DAW reads it back, in the parameter's own units (which also hands
-- the DAW's newest value to the plug-in's controller, as its own window does).
local function get (insert, index)
	return (ARDOUR.LuaAPI.get_plugin_insert_param (insert, index, true))
end

-- The largest sample level on the track's output over half a second, in dBFS.
local function level (track)
	ARDOUR.LuaAPI.usleep (300000)   -- past the plug-in's 50 ms ramps
	local meter = track:peak_meter ()
	meter:reset_max ()
	ARDOUR.LuaAPI.usleep (500000)
	return meter:meter_level (0, ARDOUR.MeterType.MeterMaxPeak)
end

-- What each track is left with before the save: values in the parameters' own units (the DAW
-- converts them through the plug-in's controller), by parameter name. The mono track keeps both
-- sections off, so that after the reload its level shows the trim alone.
local settings = {
	Mono = { ["Sibilance On"] = 0, ["Sibilance Frequency"] = 4000, ["Sibilance Threshold"] = -42,
	         ["Sibilance Amount"] = 18, ["Sibilance Wide"] = 1, ["Sibilance Listen"] = 0,
	         ["Pops On"] = 0, ["Pops Frequency"] = 250, ["Pops Threshold"] = -48, ["Pops Amount"] = 6,
	         ["Pops Wide"] = 1, ["Pops Listen"] = 0, ["Output"] = -6, ["Bypass"] = 0 },
	Stereo = { ["Sibilance On"] = 1, ["Sibilance Frequency"] = 9000, ["Sibilance Threshold"] = -54,
	           ["Sibilance Amount"] = 24, ["Sibilance Wide"] = 0, ["Sibilance Listen"] = 0,
	           ["Pops On"] = 1, ["Pops Frequency"] = 60, ["Pops Threshold"] = -6, ["Pops Amount"] = 14.4,
	           ["Pops Wide"] = 0, ["Pops Listen"] = 0, ["Output"] = 3, ["Bypass"] = 0 },
}
-- The change made while rolling and saved at once, with no pause (dB).
local lastOutput = { Mono = -18, Stereo = 6 }

if phase == "make" then
	create_session (folder .. "/session", "orvan", 48000)
	for _, wanted in ipairs ({ { "Mono", 1 }, { "Stereo", 2 } }) do
		local name, channels = wanted[1], wanted[2]
		local list = Session:new_audio_track (channels, channels, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
		local track = list:front ()
		local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Vantorix Orvan", ARDOUR.PluginType.VST3, "")
		check (not plugin:isnil (), "the DAW finds the plug-in")
		if plugin:isnil () then finish () end
		track:add_processor_by_index (plugin, 0, nil, true)
		track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	end

	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (500000)
	check (Session:transport_rolling (), "the transport rolls")

	for _, name in ipairs ({ "Mono", "Stereo" }) do
		local track = Session:route_by_name (name)
		local insert = track:nth_plugin (0):to_insert ()
		local p = indices (insert)
		check (insert:plugin (0):parameter_count () >= 14, name .. ": fourteen parameters")

		-- What the settings do to the noise, read on the DAW's own meter.
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Bypass"], 1)
		local bypassed = level (track)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Bypass"], 0)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Sibilance On"], 0)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Pops On"], 0)
		local sectionsOff = level (track)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Output"], -12)
		local trimmed = level (track)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Output"], 0)
		-- LISTEN plays what a section removes: nothing, for the pops section at its default
		-- threshold (-26 dB) on this noise; plenty, for the sibilance section at -60 dB.
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Pops On"], 1)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Pops Listen"], 1)
		local popsRemove = level (track)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Pops Listen"], 0)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Sibilance On"], 1)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Sibilance Threshold"], -60)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Sibilance Listen"], 1)
		local sibilanceRemoves = level (track)
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, p["Sibilance Listen"], 0)
		print (string.format ("%s: bypassed %.2f dBFS, sections off %.2f, trim -12 dB %.2f, removed by pops %.2f, by sibilance %.2f",
		                      name, bypassed, sectionsOff, trimmed, popsRemove, sibilanceRemoves))
		check (bypassed > -40, name .. ": the track carries the noise")
		check (math.abs (sectionsOff - bypassed) < 0.1, name .. ": with both sections off the noise passes unchanged")
		check (math.abs (trimmed - (sectionsOff - 12)) < 0.1, name .. ": a trim of -12 dB lowers the noise by 12 dB")
		check (popsRemove < -120, name .. ": the pops section removes nothing from this noise, and LISTEN is silent")
		check (sibilanceRemoves > bypassed - 20 and sibilanceRemoves < bypassed, name .. ": LISTEN plays what the sibilance section removes")

		for parameter, value in pairs (settings[name]) do
			ARDOUR.LuaAPI.set_plugin_insert_param (insert, p[parameter], value)
		end
	end
	ARDOUR.LuaAPI.usleep (300000)

	-- The trim turned once more while rolling, read back as the DAW's own window does, and the
	-- session saved straight away.
	for _, name in ipairs ({ "Mono", "Stereo" }) do
		local insert = Session:route_by_name (name):nth_plugin (0):to_insert ()
		local output = indices (insert)["Output"]
		ARDOUR.LuaAPI.set_plugin_insert_param (insert, output, lastOutput[name])
		get (insert, output)
	end
	Session:save_state ("", false, false, false, false, false)
	close_session ()
	finish ()
end

if phase == "reload" then
	load_session (folder .. "/session", "orvan")
	for _, name in ipairs ({ "Mono", "Stereo" }) do
		local track = Session:route_by_name (name)
		check (not track:isnil (), name .. ": track is back")
		local insert = track:nth_plugin (0):to_insert ()
		local p = indices (insert)
		for parameter, value in pairs (settings[name]) do
			local expected = parameter == "Output" and lastOutput[name] or value
			local got = get (insert, p[parameter])
			check (math.abs (got - expected) < 1.0e-3 * math.max (1, math.abs (expected)),
			       string.format ("%s: %s came back as %.4f, not %.4f", name, parameter, got, expected))
		end
	end

	-- The restored settings act on the audio: the mono track, both sections off, plays the noise
	-- at the trim it was saved with (-18 dB) against its level in bypass.
	local mono = Session:route_by_name ("Mono")
	local insert = mono:nth_plugin (0):to_insert ()
	mono:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local restored = level (mono)
	ARDOUR.LuaAPI.set_plugin_insert_param (insert, indices (insert)["Bypass"], 1)
	local bypassed = level (mono)
	print (string.format ("Mono after the reload: %.2f dBFS, bypassed %.2f", restored, bypassed))
	check (math.abs (restored - (bypassed - 18)) < 0.1, "Mono: after the reload the saved trim of -18 dB acts on the audio")
	close_session ()
	finish ()
end

print ("FAIL: ORVAN_DAW_PHASE must be make or reload")
os.exit (2)
