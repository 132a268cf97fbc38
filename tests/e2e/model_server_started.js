// Nothing answers at the model server's address and a server program is on PATH: the app starts
// it at set-up, and the page can list its models. The runner then checks that it ended with the app.
let status = null;
await until('the model server to answer', async () => (status = await window.__WISPS_IPC__.invoke('check_ollama_status')).running);
if (!status.models.includes('llama3.2:1b')) throw new Error('models: ' + JSON.stringify(status.models));
