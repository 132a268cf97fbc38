"""The calculator tool: finds a plain sum in a text and works it out. Nothing but numbers and
+ - * / is ever evaluated."""
import ast
import operator
import re

_SUM = re.compile(r"\(?-?\d+(?:\.\d+)?\)?(?:\s*[-+*/]\s*\(?-?\d+(?:\.\d+)?\)?)+")
_OPERATORS = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul, ast.Div: operator.truediv,
              ast.USub: operator.neg}


def _evaluate(node):
    if isinstance(node, ast.Expression):
        return _evaluate(node.body)
    if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)):
        return node.value
    if isinstance(node, ast.BinOp) and type(node.op) in _OPERATORS:
        return _OPERATORS[type(node.op)](_evaluate(node.left), _evaluate(node.right))
    if isinstance(node, ast.UnaryOp) and type(node.op) in _OPERATORS:
        return _OPERATORS[type(node.op)](_evaluate(node.operand))
    raise ValueError("not a sum")


def calculate(expression):
    """The value of a sum of numbers, or None; nothing but numbers and + - * / is evaluated."""
    if len(expression) > 200:
        return None
    try:
        value = _evaluate(ast.parse(expression, mode="eval"))
    except (SyntaxError, ValueError, ZeroDivisionError, RecursionError):
        return None
    return int(value) if float(value).is_integer() else round(value, 10)


def sum_in(text):
    """(expression, value) of the first sum in `text` that works out; None when there is none."""
    found = _SUM.search(text or "")
    if not found:
        return None
    expression = found.group(0).strip()
    value = calculate(expression)
    return None if value is None else (expression, value)
