// A real MCP client (the official TypeScript SDK) driving `velkaris mcp`
// over stdio: connects, lists the tools and calls them. Prints one JSON
// object with what it saw. Run from a folder whose node_modules holds the
// SDK; the binary and the tool calls come from the command line:
//   node mcp_client.mjs <velkaris> '<calls as JSON: [[tool, arguments], ...]>'
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, callsJson] = process.argv.slice(2);
const calls = JSON.parse(callsJson);

const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env: process.env, stderr: "ignore" });
const client = new Client({ name: "velkaris-e2e", version: "1.0.0" });
await client.connect(transport);

const seen = {
  server: client.getServerVersion(),
  instructions: client.getInstructions(),
  tools: (await client.listTools()).tools,
  calls: [],
};
for (const [name, args] of calls) {
  seen.calls.push(await client.callTool({ name, arguments: args }));
}
await client.close();
process.stdout.write(JSON.stringify(seen) + "\n");
