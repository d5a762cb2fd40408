// A real MCP client runs one command after another in a bash tab: each round types a command
// that is still running when the wait starts, waits for its end with wait_session and then
// reads it back once, with no second try: the read holds the command's exit code and its whole
// output.
//   node mcp-rounds.mjs SCRIPT TAB_ID ROUNDS   (CORVANE_MCP_SDK: the SDK package folder)
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";

const [script, tabID, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText);
const sdk = process.env.CORVANE_MCP_SDK;
const { Client } = await import(pathToFileURL(`${sdk}/dist/esm/client/index.js`));
const { StdioClientTransport } = await import(pathToFileURL(`${sdk}/dist/esm/client/stdio.js`));

const json = (result) => JSON.parse(result.content[0].text);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const lines = 250;

const transport = new StdioClientTransport({ command: script, args: ["mcp"], env: process.env, stderr: "inherit" });
const client = new Client({ name: "corvane-rounds", version: "1.0.0" });
await client.connect(transport);
const call = async (name, args, options) => json(await client.callTool({ name, arguments: args }, undefined, options));
// The acting tools answer with the application's message; a refusal is an error.
const act = (name, args) => client.callTool({ name, arguments: args });

await act("takeover_tab", { tab: tabID });
for (let round = 1; round <= rounds; ++round) {
  const mark = `round${round}x`;
  const status = round % 4;
  // Every tenth command runs longer than the state's steady write interval.
  const pause = round % 10 === 0 ? 2.5 : 0.5;
  const { eventCursor } = await call("list_tabs", { metadata: true });
  await act("send_text", { tab: tabID, text: `sleep ${pause}; seq -f '${mark}%g' 1 ${lines}; (exit ${status})\r` });

  // The block is looked for until it appears; that it appears at all is what this waits for.
  let block;
  for (let attempt = 0; attempt < 400 && !block; ++attempt) {
    const commands = await call("read_commands", { tab: tabID, query: mark });
    block = commands.commands.find((candidate) => candidate.command.includes(mark));
    if (!block) await sleep(25);
  }
  assert.ok(block, `round ${round}: the command's block appears`);

  const waited = await call("wait_session", {
    spec: { condition: "commandFinished", after: eventCursor, tabID, commandID: block.id, timeoutSeconds: 30 },
  }, { timeout: 45000 });
  assert.equal(waited.waitResult.outcome, "matched", `round ${round}: ${JSON.stringify(waited)}`);

  // Straight after the wait, one read: it must not be behind the wait.
  const read = await call("read_commands", { tab: tabID, query: mark });
  const finished = read.commands.find((candidate) => candidate.id === block.id);
  assert.ok(finished, `round ${round}: the block is read back`);
  assert.equal(finished.exitCode, status, `round ${round}: ${JSON.stringify(finished)}`);
  assert.ok(finished.endedAt, `round ${round}: the block has ended`);
  const printed = finished.outputTail.split(/\r?\n/).filter((line) => line.startsWith(mark));
  assert.deepEqual(printed, Array.from({ length: lines }, (_, at) => `${mark}${at + 1}`),
                   `round ${round}: the whole output`);
}
await act("release_tab", { tab: tabID });
await client.close();
console.log(`rounds ${rounds} ok`);
