local Login = {}

function Login.Show(name)
    return "welcome, " .. name
end

return Login
