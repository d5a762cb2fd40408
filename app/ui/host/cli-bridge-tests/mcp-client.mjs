// A real MCP client against `corvane mcp`: the SDK's client over stdio drives a bash tab, then
// raw hostile lines check that the server answers each with an error and keeps serving.
//   node mcp-client.mjs SCRIPT TAB_ID   (CORVANE_MCP_SDK: the SDK package folder)
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { pathToFileURL } from "node:url";

const [script, tabID] = process.argv.slice(2);
const sdk = process.env.CORVANE_MCP_SDK;
const { Client } = await import(pathToFileURL(`${sdk}/dist/esm/client/index.js`));
const { StdioClientTransport } = await import(pathToFileURL(`${sdk}/dist/esm/client/stdio.js`));

const text = (result) => result.content[0].text;
const json = (result) => JSON.parse(text(result));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// The script as a shell runs it, one operation per run; its refusal goes to standard error.
const cli = (args) => {
  const run = spawnSync(script, args, { env: process.env, encoding: "utf8", timeout: 60000 });
  if (run.status !== 0) console.error(`corvane ${args.join(" ")}: ${run.stderr}`);
  return run;
};

async function drive() {
  const transport = new StdioClientTransport({ command: script, args: ["mcp"], env: process.env, stderr: "inherit" });
  const client = new Client({ name: "corvane-test", version: "1.0.0" });
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "corvane");

  const { tools } = await client.listTools();
  assert.equal(tools.length, 29);
  assert.equal(tools[0].name, "get_agent_state");
  assert.equal(tools[28].name, "send_mouse");
  const help = json(await client.callTool({ name: "help", arguments: {} }));
  assert.equal(help.workflow.length, 9);
  assert.equal(help.version, client.getServerVersion().version);

  const listed = json(await client.callTool({ name: "list_tabs", arguments: { metadata: true } }));
  assert.ok(listed.tabs.some((tab) => tab.id === tabID), JSON.stringify(listed));
  const cursor = listed.eventCursor;

  // The window's projects: the answer whole, a refusal as an error with its code.
  const layout = json(await client.callTool({ name: "project_layout", arguments: { operation: "list" } }));
  assert.equal(layout.ok, true);
  assert.ok(layout.projectResult.layout.projects.some((project) => project.tabs.length > 0), JSON.stringify(layout));
  await assert.rejects(client.callTool({ name: "project_layout",
                                         arguments: { operation: "focus", terminalID: "00000000-0000-4000-8000-000000000000" } }),
                       /project_target_unavailable/);

  // Mouse clicks need this connection's lease; failures are errors, never results.
  await assert.rejects(client.callTool({ name: "send_mouse", arguments: { tab: tabID, column: 1, row: 1 } }),
                       /Call takeover_tab for this tab in the same MCP connection first\./);
  await assert.rejects(client.callTool({ name: "no_such_tool", arguments: {} }), /Unknown tool: no_such_tool/);

  json(await client.callTool({ name: "takeover_tab", arguments: { tab: tabID } }));
  await client.callTool({ name: "send_text", arguments: { tab: tabID, text: "sleep 0.3; echo mcp-$((6*7))" } });
  await client.callTool({ name: "send_key", arguments: { tab: tabID, key: "enter" } });

  let block;
  for (let attempt = 0; attempt < 200 && !block; ++attempt) {
    const commands = json(await client.callTool({ name: "read_commands", arguments: { tab: tabID, query: "mcp-" } }));
    block = commands.commands.find((candidate) => candidate.command.includes("mcp-"));
    if (!block) await sleep(50);
  }
  assert.ok(block, "the command's block appears");
  const waited = json(await client.callTool({
    name: "wait_session",
    arguments: { spec: { condition: "commandFinished", after: cursor, tabID, commandID: block.id, timeoutSeconds: 20 } },
  }, undefined, { timeout: 30000 }));
  assert.equal(waited.ok, true);
  assert.equal(waited.waitResult.outcome, "matched", JSON.stringify(waited));

  let finished;
  for (let attempt = 0; attempt < 200 && !finished; ++attempt) {
    const commands = json(await client.callTool({ name: "read_commands", arguments: { tab: tabID, query: "mcp-" } }));
    finished = commands.commands.find((candidate) => candidate.id === block.id && "exitCode" in candidate);
    if (!finished) await sleep(50);
  }
  assert.equal(finished.exitCode, 0);
  assert.match(finished.outputTail, /mcp-42/);
  const screen = text(await client.callTool({ name: "read_screen", arguments: { tab: tabID } }));
  assert.match(screen, /mcp-42/);

  json(await client.callTool({ name: "release_tab", arguments: { tab: tabID } }));
  // Released, the tab wants a takeover again, and gets one: a tab is taken over as often as needed.
  await assert.rejects(client.callTool({ name: "send_text", arguments: { tab: tabID, text: "echo refused" } }),
                       /Take the tab over first/);
  // The shell's `corvane input` and `corvane key` never took it over: they reach it as before.
  assert.equal(cli(["input", "--tab", tabID, "echo cli-after-$((5*5))"]).status, 0);
  assert.equal(cli(["key", "--tab", tabID, "enter"]).status, 0);
  let cliScreen = "";
  for (let attempt = 0; attempt < 200 && !cliScreen.includes("cli-after-25"); ++attempt) {
    cliScreen = text(await client.callTool({ name: "read_screen", arguments: { tab: tabID } }));
    if (!cliScreen.includes("cli-after-25")) await sleep(50);
  }
  assert.match(cliScreen, /cli-after-25/);
  json(await client.callTool({ name: "takeover_tab", arguments: { tab: tabID } }));
  await client.callTool({ name: "send_text", arguments: { tab: tabID, text: "printf 'again\\t%s|\\n' $((6*7))\r" } });
  let again = "";
  for (let attempt = 0; attempt < 200 && !again.includes("again   42|"); ++attempt) {
    again = text(await client.callTool({ name: "read_screen", arguments: { tab: tabID } }));
    if (!again.includes("again   42|")) await sleep(50);
  }
  assert.match(again, /again {3}42\|/, "the cells a tab stop passes over read as spaces");
  assert.ok(!again.includes("\0"), "the screen holds no NUL characters");
  json(await client.callTool({ name: "release_tab", arguments: { tab: tabID } }));

  // Arguments of the wrong type are refused with what the tool takes.
  await assert.rejects(client.callTool({ name: "read_screen", arguments: { tab: 12345 } }), /tab must be a string/);
  await assert.rejects(client.callTool({ name: "read_screen", arguments: { tab: tabID, chars: "lots" } }),
                       /chars must be a whole number/);

  // The preview tool shows Markdown in the source tab's preview without taking the tab.
  const previewTool = tools.find((tool) => tool.name === "preview");
  assert.match(previewTool.description, /source-bound preview panel/);
  assert.deepEqual(previewTool.inputSchema.required, ["tab"]);
  const preview = json(await client.callTool({ name: "preview", arguments: { tab: tabID, markdown: "# From MCP" } }));
  assert.equal(preview.ok, true, JSON.stringify(preview));
  assert.equal(preview.tabID, tabID);
  await assert.rejects(client.callTool({ name: "preview", arguments: { tab: tabID, close: false } }),
                       /Provide exactly one of path, markdown, image or close:true\./);
  await client.close();
  console.log(`wait outcome ${waited.waitResult.outcome}`);
}

// Raw lines straight to a server; returns the answers, one per line.
async function hostile() {
  const server = spawn(script, ["mcp"], { env: process.env, stdio: ["pipe", "pipe", "inherit"] });
  let output = "";
  server.stdout.setEncoding("utf8");
  server.stdout.on("data", (chunk) => { output += chunk; });
  const exited = new Promise((done) => server.on("exit", (code) => done(code)));
  const write = (line) => new Promise((done) => server.stdin.write(line, done));
  await write("this is not json\n");
  await write('{"jsonrpc":"2.0","id":1,"method":\n');
  await write('[{"jsonrpc":"2.0","id":2,"method":"ping"}]\n');
  await write('{"jsonrpc":"2.0","id":3,"method":"no/such/method"}\n');
  const huge = "x".repeat(4 * 1024 * 1024);
  await write(JSON.stringify({ jsonrpc: "2.0", id: 4, method: "tools/call",
                               params: { name: "read_screen", arguments: { tab: huge } } }) + "\n");
  await write(JSON.stringify({ jsonrpc: "2.0", id: 5, method: "ping", params: { padding: "y".repeat(33 * 1024 * 1024) } }) + "\n");
  await write(Buffer.from('{"jsonrpc":"2.0","id":17,"method":"tools/\xff\xfe"}\n', "latin1"));
  await write("42\n");
  await write('{"jsonrpc":"2.0","id":6,"method":"ping"}\n');
  server.stdin.end();
  assert.equal(await exited, 0);
  const answers = output.trim().split("\n").map((line) => JSON.parse(line));
  assert.deepEqual(answers.map((answer) => [answer.id, answer.error?.code ?? "ok"]),
                   [[null, -32700], [null, -32700], [null, -32600], [3, -32000], [4, -32000], [null, -32600],
                    [null, -32700], [null, -32600], [6, "ok"]]);
  assert.equal(answers[3].error.message, "Unsupported MCP method: no/such/method");
  assert.match(answers[4].error.message, /^No Corvane tab matched "x+"\.$/);
}

await drive();
await hostile();
console.log("ok");
