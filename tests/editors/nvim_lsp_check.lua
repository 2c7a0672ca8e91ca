-- Run by nvim_lsp_test.sh in a headless Neovim that opened a source with an
-- error, set up as docs/editors.md says: the diagnostics tarvek-lsp publishes
-- for it, then for the corrected and saved text, are written to the file
-- named by TARVEK_NVIM_RESULT. Neovim quits in every case.
local result = os.getenv('TARVEK_NVIM_RESULT')
local buf = vim.api.nvim_get_current_buf()
local report = {}

-- Waits are bounded so that a server that never answers fails the test
-- instead of hanging it.
local WAIT = 30000

local function diagnostics()
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(found, string.format('line %d severity %d %s', d.lnum, d.severity, d.message))
  end
  table.sort(found)
  return found
end

local ok, problem = pcall(function()
  table.insert(report, 'filetype ' .. vim.bo[buf].filetype)
  local attached = vim.wait(WAIT, function() return #vim.lsp.buf_get_clients(buf) > 0 end, 50)
  table.insert(report, 'attached ' .. tostring(attached))
  vim.wait(WAIT, function() return #vim.diagnostic.get(buf) > 0 end, 50)
  vim.list_extend(report, diagnostics())

  -- The undefined register replaced by an address: the error goes away.
  vim.api.nvim_buf_set_lines(buf, 3, 4, false, { '        movwf   0x20' })
  vim.cmd('silent write')
  local cleared = vim.wait(WAIT, function() return #vim.diagnostic.get(buf) == 0 end, 50)
  table.insert(report, 'cleared ' .. tostring(cleared))
  vim.list_extend(report, diagnostics())
end)
if not ok then table.insert(report, 'lua error ' .. tostring(problem)) end
vim.fn.writefile(report, result)
vim.cmd('qa!')
