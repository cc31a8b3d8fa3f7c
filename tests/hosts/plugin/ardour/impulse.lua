ardour {
	["type"]    = "dsp",
	name        = "SOLAVIN2 Test Impulse",
	category    = "Utility",
	license     = "MIT",
	author      = "SOLAVIN 2 tests",
	description = [[Silence with one unit sample at a transport position]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Position", min = 0, max = 1e7, default = 0, integer = true } }
end

function dsp_run (ins, outs, n_samples)
	local at = CtrlPorts:array ()[1]
	local now = Session:transport_rolling () and Session:transport_sample () or -1
	for c = 1, #outs do
		ARDOUR.DSP.memset (outs[c], 0, n_samples)
		if now >= 0 and at >= now and at < now + n_samples then
			outs[c]:array ()[at - now + 1] = 1.0
		end
	end
end
