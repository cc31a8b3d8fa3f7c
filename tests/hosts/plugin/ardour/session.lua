-- SOLAVIN 2 in Ardour, as plugin_ardour_tests drives it through ardour-lua
-- with the "None (Dummy)" backend. What it finds goes to standard output,
-- one line each, for the test to compare:
--   VALUE <when> <format> <name> <value>         every parameter the host reads
--   LATENCY <format> <rate> <buffer> <reported> <measured>
--   WET <format> <rate> <buffer> <samples from the impulse to the reverb's first sound>
--   DONE
--
--   values <folder> <lv2 uri> <vst3 name> <format:name=value,...>
--       A session at 48 kHz with the plug-in on two tracks, LV2 and VST3:
--       rolls and reads every value, sets the given ones through the host,
--       rolls and reads again, and saves.
--   reopen <folder>
--       Opens that session in this new process, rolls, reads and saves.
--   latency <folder> <lv2 uri> <vst3 name> <buffer>
--       For every rate at that buffer size, an impulse through each format:
--       the latency the host reports, where the impulse's dry sound comes
--       out, and where the reverb's first sound comes with the dry level off.

local mode, folder = arg[1], arg[2]
local formats = { "LV2", "VST3" }
local rolled = 0.25 -- seconds rolled before reading

-- Stops the engine first: leaving with its threads running can crash the
-- program on its way out, and the output with it.
local function fail (message)
	print ("FAILED " .. message)
	io.stdout:flush ()
	AudioEngine:stop (false)
	os.exit (1)
end

local function startEngine (rate, buffer)
	AudioEngine:stop (false)
	if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then fail ("no dummy backend") end
	AudioEngine:set_device_name ("Silence")
	AudioEngine:set_sample_rate (rate)
	AudioEngine:set_buffer_size (buffer)
	if AudioEngine:start (false) ~= 0 then fail ("the engine did not start at " .. rate .. " Hz") end
end

-- Waits (in steps of 10 ms, for at most a minute) until the condition holds.
local function waitFor (condition, what)
	for _ = 1, 6000 do
		if condition () then return end
		ARDOUR.LuaAPI.usleep (10000)
	end
	fail ("waiting for " .. what)
end

local function roll (seconds)
	local from = Session:transport_sample ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	waitFor (function () return Session:transport_sample () >= from + seconds * Session:nominal_sample_rate () end, "the roll")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor (function () return not Session:transport_rolling () end, "the stop")
end

-- The LV2 plug-in by its URI, the VST3 one by its name (its id is JUCE's).
local function newPlugin (format, lv2, vst3)
	local plugin
	if format == "LV2" then
		plugin = ARDOUR.LuaAPI.new_plugin (Session, lv2, ARDOUR.PluginType.LV2, "")
	else
		for info in ARDOUR.LuaAPI.list_plugins ():iter () do
			if info.type == ARDOUR.PluginType.VST3 and info.name == vst3 then
				plugin = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, ARDOUR.PluginType.VST3, "")
			end
		end
	end
	if plugin == nil or plugin:isnil () then fail ("no " .. format .. " plug-in") end
	return plugin
end

-- The plug-in's parameters as the host offers them: LV2 properties by their
-- symbol (the host names their controls "property-<URI>"), VST3 parameters
-- by their label. (Lua has no name for the property controls' type.)
local function controls (plugin, format)
	local found = {}
	local automatable = plugin:to_insert ():to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		local name = control:name ()
		if format == "LV2" then
			local symbol = string.match (name, "^property%-.*:(p[0-9]+)$")
			if symbol ~= nil then found[symbol] = control end
		elseif parameter:type () == ARDOUR.AutomationType.PluginAutomation then
			found[name] = control
		end
	end
	return found
end

local function printValues (when, format, plugin)
	for name, control in pairs (controls (plugin, format)) do
		print (string.format ("VALUE %s %s %s %.9g", when, format, string.gsub (name, " ", "_"), control:get_value ()))
	end
end

local function pluginsOnTracks ()
	local found = {}
	for route in Session:get_routes ():iter () do
		local plugin = route:nth_plugin (0)
		if not plugin:isnil () then found[route:name ()] = plugin end
	end
	return found
end

if mode == "values" then
	local lv2, vst3, settings = arg[3], arg[4], arg[5]
	startEngine (48000, 1024)
	if create_session (folder, "solavin2", 48000) == nil then fail ("no session in " .. folder) end
	local plugins = {}
	for _, format in ipairs (formats) do
		local track = Session:new_audio_track (2, 2, nil, 1, format, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
		plugins[format] = newPlugin (format, lv2, vst3)
		track:add_processor_by_index (plugins[format], 0, nil, true)
	end

	roll (rolled)
	for format, plugin in pairs (plugins) do printValues ("rolled", format, plugin) end

	-- name=value pairs: an LV2 property by its symbol, a VST3 parameter by
	-- its label (spaces as underscores).
	for setting in string.gmatch (settings, "[^,]+") do
		local format, name, value = string.match (setting, "^(%w+):([^=]+)=(.+)$")
		local control = controls (plugins[format], format)[string.gsub (name, "_", " ")]
		if control == nil then fail ("no " .. format .. " parameter " .. name) end
		control:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
	end

	roll (rolled)
	for format, plugin in pairs (plugins) do printValues ("set", format, plugin) end
	Session:save_state ("", false, false, false, false, false)
	close_session ()
elseif mode == "reopen" then
	startEngine (48000, 1024)
	if load_session (folder, "solavin2") == nil then fail ("the session in " .. folder .. " did not open") end
	roll (rolled)
	for format, plugin in pairs (pluginsOnTracks ()) do printValues ("reopened", format, plugin) end
	Session:save_state ("", false, false, false, false, false)
	close_session ()
elseif mode == "latency" then
	local lv2, vst3, buffer = arg[3], arg[4], tonumber (arg[5])
	if buffer == nil then fail ("no buffer size") end
	local n = 0
	for _, rate in ipairs ({ 44100, 48000, 96000, 192000 }) do
		do
			n = n + 1
			startEngine (rate, buffer)
			if create_session (folder .. "/" .. n, "latency", rate) == nil then fail ("no session at " .. rate .. " Hz") end

			-- Per format two tracks of an impulse, the plug-in and a probe: one
			-- as the plug-in comes (its dry sound is the loudest), one with its
			-- dry level off (the reverb alone).
			local at = math.floor (rate * 0.25) + 17
			local chains = {}
			for _, format in ipairs (formats) do
				for _, path in ipairs ({ "dry", "wet" }) do
					local track = Session:new_audio_track (2, 2, nil, 1, format .. " " .. path, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
					local impulse = ARDOUR.LuaAPI.new_luaproc (Session, "SOLAVIN2 Test Impulse")
					local plugin = newPlugin (format, lv2, vst3)
					local capture = ARDOUR.LuaAPI.new_luaproc (Session, "SOLAVIN2 Test Capture")
					if impulse:isnil () or capture:isnil () then fail ("no test processors") end
					track:add_processor_by_index (impulse, 0, nil, true)
					track:add_processor_by_index (plugin, 1, nil, true)
					track:add_processor_by_index (capture, 2, nil, true)
					ARDOUR.LuaAPI.set_processor_param (impulse, 0, at)
					ARDOUR.LuaAPI.set_processor_param (capture, 0, at)
					if path == "wet" then
						controls (plugin, format)[format == "LV2" and "p0" or "MASTER:Dry Level"]:set_value (0, PBD.GroupControlDisposition.NoGroup)
					end
					chains[format .. path] = { plugin = plugin, capture = capture }
				end
			end

			roll ((at + 0.1 * rate) / rate)
			for _, format in ipairs (formats) do
				local dry = chains[format .. "dry"]
				local probe = dry.capture:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
				print (string.format ("LATENCY %s %d %d %d %d", format, rate, buffer, dry.plugin:signal_latency (), probe[2] - at))

				-- The reverb's first sound: the loudest sample within a
				-- millisecond of the first one above 1 % of the loudest kept.
				local wet = chains[format .. "wet"].capture:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
				local kept = math.floor (rate / 20)
				local loudest = 0
				for k = 0, kept - 1 do loudest = math.max (loudest, math.abs (wet[3 + k])) end
				local onset, first = nil, nil
				for k = 0, kept - 1 do
					if onset == nil and loudest > 0 and math.abs (wet[3 + k]) >= 0.01 * loudest then onset = k end
				end
				if onset == nil then fail ("no reverb from " .. format .. " at " .. rate .. " Hz") end
				first = onset
				for k = onset, math.min (kept - 1, onset + math.floor (rate / 1000)) do
					if math.abs (wet[3 + k]) > math.abs (wet[3 + first]) then first = k end
				end
				print (string.format ("WET %s %d %d %d", format, rate, buffer, first))
			end
			close_session ()
		end
	end
else
	fail ("unknown mode " .. tostring (mode))
end

print ("DONE")
