ardour {
	["type"]    = "dsp",
	name        = "SOLAVIN2 Test Capture",
	category    = "Utility",
	license     = "MIT",
	author      = "SOLAVIN 2 tests",
	description = [[Passes its input on. While rolling it notes the loudest sample of the first channel and where it came, and keeps the first channel from a transport position on]]
}

-- Shared memory: the loudest magnitude, its transport position, then the
-- kept samples (at most a twentieth of a second).
function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Keep From", min = 0, max = 1e7, default = 0, integer = true } }
end

function dsp_init (rate)
	kept = math.floor (rate / 20)
	self:shmem ():allocate (2 + kept)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end
	if not Session:transport_rolling () then return end
	local now = Session:transport_sample ()
	local from = CtrlPorts:array ()[1]
	local mem = self:shmem ():to_float (0):array ()
	local a = ins[1]:array ()
	for i = 1, n_samples do
		local v = math.abs (a[i])
		if v > mem[1] then
			mem[1] = v
			mem[2] = now + i - 1
		end
		local k = now + i - 1 - from
		if k >= 0 and k < kept then mem[3 + k] = a[i] end
	end
end
