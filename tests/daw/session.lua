-- Orvan in a real DAW: run by tests/daw/run.sh through the DAW's headless Lua interpreter, once
-- to make and save a session (ORVAN_DAW_PHASE=make) and once, in a fresh process, to load it again
-- (ORVAN_DAW_PHASE=reload). The engine is the DAW's dummy backend, whose inputs play white noise.
-- Every failed check prints a line starting "FAIL"; the last line is "DAW PASS" when all held.
-- ORVAN_DAW_FORMAT=LV2 drives the LV2 build instead of the VST3 (the same checks, and those only
-- an LV2 has: the mono plug-in on the mono track, the host's own bypass port, and the saved ports
-- and state by port symbol).

local phase = os.getenv ("ORVAN_DAW_PHASE")
local folder = os.getenv ("ORVAN_DAW_DIR")
local lv2 = os.getenv ("ORVAN_DAW_FORMAT") == "LV2"
local failures = 0

local function check (ok, what)
	if not ok then
		failures = failures + 1
		print ("FAIL: " .. what)
	end
end

-- Ardour 8's interpreter has no os.exit: there the script ends through an error whose text the
-- caller knows, and its verdict is read from the output alone.
local function stop (status)
	if os.exit ~= nil then os.exit (status) end
	error ("DAW END", 0)
end

local function finish ()
	if failures == 0 then print ("DAW PASS") end
	stop (failures == 0 and 0 or 1)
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

-- The LV2 plug-ins, and each parameter's port symbol.
local lv2Uri = { Mono = "https://www.vantorix.com/plugins/orvan#mono", Stereo = "https://www.vantorix.com/plugins/orvan" }
local symbols = { ["Sibilance On"] = "essOn", ["Sibilance Frequency"] = "essFreq", ["Sibilance Threshold"] = "essThresh",
                  ["Sibilance Amount"] = "essAmount", ["Sibilance Wide"] = "essWide", ["Sibilance Listen"] = "essListen",
                  ["Pops On"] = "popOn", ["Pops Frequency"] = "popFreq", ["Pops Threshold"] = "popThresh",
                  ["Pops Amount"] = "popAmount", ["Pops Wide"] = "popWide", ["Pops Listen"] = "popListen",
                  ["Output"] = "outputTrim", ["Bypass"] = "bypass" }

local function near (got, expected)
	return got ~= nil and math.abs (got - expected) < 1.0e-3 * math.max (1, math.abs (expected))
end

-- The factory presets the DAW must list (ORVAN_DAW_PRESETS, from tests/daw/run.sh): one line
-- each, "name|essOn=1|essFreq=5000|...", the values in the parameters' own units.
local function factoryPresets ()
	local presets = {}
	for line in (os.getenv ("ORVAN_DAW_PRESETS") or ""):gmatch ("[^\n]+") do
		local name, rest = line:match ("^([^|]+)(.*)$")
		local values = {}
		for id, value in rest:gmatch ("|([%w_]+)=([^|]+)") do values[id] = tonumber (value) end
		presets[#presets + 1] = { name = name, values = values }
	end
	return presets
end

-- The DAW lists every factory preset by its name, and loads each LV2 preset (lilv applies the
-- port values). A VST3 preset file goes through the plug-in's controller, whose setComponentState
-- reports the new values with restartComponent at once: Ardour 8 loads it, while Ardour 7.3
-- (Debian 12's) waits for ever inside its restartComponent, called back in the middle of its own
-- preset loading; there the VST3 presets are only listed.
local loadsVst3Presets = (tonumber (os.getenv ("ORVAN_DAW_ARDOUR_MAJOR") or "") or 7) >= 8

local function checkPresets (name, insert)
	local plugin = insert:plugin (0)
	local p = indices (insert)
	local labelOf = {}
	for label, symbol in pairs (symbols) do labelOf[symbol] = label end
	for _, preset in ipairs (factoryPresets ()) do
		local record = plugin:preset_by_label (preset.name)
		check (record ~= nil and record.valid, string.format ("%s: the DAW lists the preset \"%s\"", name, preset.name))
		if (lv2 or loadsVst3Presets) and record ~= nil and record.valid then
			check (plugin:load_preset (record), string.format ("%s: the DAW loads the preset \"%s\"", name, preset.name))
			for id, value in pairs (preset.values) do
				local got = get (insert, p[labelOf[id]])
				check (near (got, value), string.format ("%s: after \"%s\" %s is %s, not %.4f", name, preset.name, id, tostring (got), value))
			end
		end
	end
	if #factoryPresets () > 0 then print (string.format ("%s: the DAW lists the %d factory presets", name, #factoryPresets ())) end
end

local function readFile (path)
	local file = io.open (path, "rb")
	if file == nil then return nil end
	local text = file:read ("*a")
	file:close ()
	return text
end

local function fromBase64 (text)
	local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local bits = text:gsub ("[^%w%+/]", ""):gsub (".", function (c)
		local v = alphabet:find (c, 1, true) - 1
		local b = ""
		for k = 5, 0, -1 do b = b .. (math.floor (v / 2 ^ k) % 2) end
		return b
	end)
	return (bits:gsub ("%d%d%d%d%d%d%d%d", function (byte) return string.char (tonumber (byte, 2)) end))
end

-- What the saved session holds for an LV2 insert, by port symbol: the port values in the
-- session file, and the parameter values in the plug-in's own state (the blob it saved).
local function savedLv2 (uri)
	local session = readFile (folder .. "/session/orvan.ardour") or ""
	local from = session:find ('unique-id="' .. uri .. '"', 1, true)
	if from == nil then return {}, {} end
	local processor = session:sub (from, session:find ("</Processor>", from, true))
	local ports, blob = {}, {}
	for symbol, value in processor:gmatch ('<Port symbol="([%w_]+)" value="([^"]+)"') do ports[symbol] = tonumber (value) end
	local dir = processor:match ('state%-dir="([^"]+)"')
	local id = session:sub (1, from):match ('.*<Processor id="(%d+)"')
	local ttl = dir and id and readFile (folder .. "/session/plugins/" .. id .. "/" .. dir .. "/state.ttl") or ""
	local encoded = ttl:match ('<https://www%.vantorix%.com/plugins/orvan#state> """(.-)"""')
	if encoded ~= nil then
		local state = fromBase64 (encoded)
		check (state:sub (1, 4) == "VC2!", uri .. ": the saved state opens with its header")
		for symbol, value in state:gmatch ('<PARAM id="([%w_]+)" value="([^"]+)"') do blob[symbol] = tonumber (value) end
	end
	return ports, blob
end

-- Every value in the session file by port symbol, and in the plug-in's state; with lastMoved,
-- the state may hold the trim from before the last move.
local function checkSavedLv2 (lastMoved)
	for _, name in ipairs ({ "Mono", "Stereo" }) do
		local ports, blob = savedLv2 (lv2Uri[name])
		for parameter, value in pairs (settings[name]) do
			local expected = parameter == "Output" and lastOutput[name] or value
			local symbol = symbols[parameter]
			check (near (ports[symbol], expected), string.format ("%s: the session file keeps port %s as %s, not %.4f",
			                                                  name, symbol, tostring (ports[symbol]), expected))
			check (near (blob[symbol], expected) or (lastMoved and parameter == "Output" and near (blob[symbol], value)),
			       string.format ("%s: the plug-in's saved state keeps %s as %s, not %.4f", name, symbol, tostring (blob[symbol]), expected))
		end
	end
end

if phase == "make" then
	create_session (folder .. "/session", "orvan", 48000)
	for _, wanted in ipairs ({ { "Mono", 1 }, { "Stereo", 2 } }) do
		local name, channels = wanted[1], wanted[2]
		local list = Session:new_audio_track (channels, channels, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
		local track = list:front ()
		local plugin
		if lv2 then
			plugin = ARDOUR.LuaAPI.new_plugin (Session, lv2Uri[name], ARDOUR.PluginType.LV2, "")
		else
			plugin = ARDOUR.LuaAPI.new_plugin (Session, "Vantorix Orvan", ARDOUR.PluginType.VST3, "")
		end
		check (not plugin:isnil (), "the DAW finds the plug-in")
		if plugin:isnil () then finish () end
		track:add_processor_by_index (plugin, 0, nil, true)
		if lv2 then
			-- One instance of the plug-in made for the track's channels, not one replicated per
			-- channel nor a stereo one fed a mono input.
			local insert = track:nth_plugin (0):to_insert ()
			print (string.format ("%s: %s, %d instance(s), %d in / %d out, on %d / %d of the track", name,
			                      insert:plugin (0):unique_id (), insert:get_count (),
			                      insert:natural_input_streams ():n_audio (), insert:natural_output_streams ():n_audio (),
			                      insert:input_streams ():n_audio (), insert:output_streams ():n_audio ()))
			check (insert:plugin (0):unique_id () == lv2Uri[name], name .. ": the DAW made " .. lv2Uri[name])
			check (insert:get_count () == 1, name .. ": one instance")
			check (insert:natural_input_streams ():n_audio () == channels and insert:natural_output_streams ():n_audio () == channels
			       and insert:input_streams ():n_audio () == channels and insert:output_streams ():n_audio () == channels,
			       name .. ": the plug-in's inputs and outputs are the track's channels")
		end
		track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
		checkPresets (name, track:nth_plugin (0):to_insert ())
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
		if lv2 then
			-- The DAW's own bypass of the insert goes to the plug-in's "enabled" port: the input
			-- passes untouched, and comes back processed when the insert is on again.
			insert:enable (false)
			local hostBypassed = level (track)
			check (p["Enabled"] ~= nil and get (insert, p["Enabled"]) == 0, name .. ": the DAW's bypass sets the enabled port to 0")
			insert:enable (true)
			local again = level (track)
			print (string.format ("%s: trim -12 dB %.2f dBFS, the DAW's bypass %.2f, on again %.2f", name, trimmed, hostBypassed, again))
			check (math.abs (hostBypassed - bypassed) < 0.1, name .. ": the DAW's bypass passes the input untouched")
			check (math.abs (again - trimmed) < 0.1, name .. ": after the DAW's bypass the plug-in processes again")
		end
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
	-- The DAW hands a port's new value to the plug-in at its next cycle, so a save at once keeps
	-- the trim before the last in the plug-in's own state; the port beside it has the last.
	if lv2 then checkSavedLv2 (true) end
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
			check (near (got, expected),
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
	-- Saved again once the engine has run: the plug-in's own state now holds every value the
	-- session's ports hold, the last trims too (the ports, not the older state, stood).
	if lv2 then
		Session:save_state ("", false, false, false, false, false)
		checkSavedLv2 (false)
	end
	ARDOUR.LuaAPI.set_plugin_insert_param (insert, indices (insert)["Bypass"], 1)
	local bypassed = level (mono)
	print (string.format ("Mono after the reload: %.2f dBFS, bypassed %.2f", restored, bypassed))
	check (math.abs (restored - (bypassed - 18)) < 0.1, "Mono: after the reload the saved trim of -18 dB acts on the audio")
	close_session ()
	finish ()
end

print ("FAIL: ORVAN_DAW_PHASE must be make or reload")
stop (2)
