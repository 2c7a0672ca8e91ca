-- Run by nvim_lsp_test.sh in a headless Neovim that opened a source in
-- Microchip's dialect, set up as docs/editors.md says (no syntax given): the
-- server guesses the dialect from the first lines, so hover explains its
-- pseudo-instruction and no message suggests the other syntax. What was
-- found goes to the file named by TARVEK_NVIM_RESULT. Neovim quits in every case.
local result = os.getenv('TARVEK_NVIM_RESULT')
local buf = vim.api.nvim_get_current_buf()
local report = {}
local WAIT = 30000

local ok, problem = pcall(function()
  local attached = vim.wait(WAIT, function() return #vim.lsp.buf_get_clients(buf) > 0 end, 50)
  table.insert(report, 'attached ' .. tostring(attached))
  -- Where skpz is.
  local line, column = 0, 0
  for n, text in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, false)) do
    local at = text:find('skpz', 1, true)
    if at then line, column = n - 1, at end
  end
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = column } }
  local answers = vim.lsp.buf_request_sync(buf, 'textDocument/hover', params, WAIT) or {}
  local hover = ''
  for _, answer in pairs(answers) do
    if answer.result and answer.result.contents then hover = answer.result.contents.value or '' end
  end
  table.insert(report, 'hover ' .. (hover:match('^%*%*SKPZ%*%* %(pseudo%-instruction%)') or hover))
  -- The messages were published before the answer: none of them is the
  -- note that a run of tarvek's syntax gives on such a source.
  local notes = 0
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    if d.message:find('assembler dialect', 1, true) then notes = notes + 1 end
  end
  table.insert(report, 'notes ' .. notes)
end)
if not ok then table.insert(report, 'lua error ' .. tostring(problem)) end
vim.fn.writefile(report, result)
vim.cmd('qa!')
