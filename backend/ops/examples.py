"""Operations that show the protocol at work: used by tests and while developing the app."""
from wisps_backend.registry import operation

EXAMPLE_TEXT = "This is the stand-in backend speaking."


@operation("echo")
def echo(ctx):
    """The arguments back, and which secrets arrived (never their values)."""
    return {"args": ctx.args, "secret_names": sorted(ctx.secrets)}


@operation("stream-example")
def stream_example(ctx):
    """Streams the words of a short text as "example-token" messages, then answers with it."""
    words = EXAMPLE_TEXT.split(" ")
    for index, word in enumerate(words):
        ctx.stream("example-token", {"index": index, "text": word})
    return {"text": EXAMPLE_TEXT, "tokens": len(words)}


@operation("tool-event-example")
def tool_event_example(ctx):
    """Reports one tool call while it runs."""
    ctx.tool_event({"tool": "example", "status": "done", "input": ctx.optional_arg(0, "")})
    return {"success": True}
